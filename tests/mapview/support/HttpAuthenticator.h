#pragma once

#include <QByteArray>

namespace MapGeneratorTest {

// The credentials a test server or proxy asks for and the check of what a client answers:
// Basic, or Digest with MD5 and "auth" protection, the scheme servers and proxies ask for
// when they will not see a password in the clear.
class HttpAuthenticator {
public:
    enum class Scheme { None, Basic, Digest };

    HttpAuthenticator() = default;
    HttpAuthenticator(Scheme scheme, const QByteArray& user, const QByteArray& password);

    bool isRequired() const { return m_scheme != Scheme::None; }
    // The value of the WWW-Authenticate (or Proxy-Authenticate) header that asks for them.
    QByteArray challenge() const;
    // Whether the value of an Authorization (or Proxy-Authorization) header proves the
    // credentials for a request of that method and target.
    bool accepts(const QByteArray& method, const QByteArray& target, const QByteArray& credentials) const;

    static constexpr const char* REALM = "tesselin-test";
    static constexpr const char* NONCE = "5f2b8d0c3e7a41b9";

private:
    bool acceptsDigest(const QByteArray& method, const QByteArray& target, const QByteArray& parameters) const;

    Scheme m_scheme = Scheme::None;
    QByteArray m_user;
    QByteArray m_password;
};

} // namespace MapGeneratorTest
