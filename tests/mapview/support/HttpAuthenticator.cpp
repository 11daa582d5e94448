/*
 * Checks the credentials a test server or proxy receives. Basic credentials are compared after
 * base64 decoding. A Digest answer is split into its name=value pairs, each field is checked, and
 * the MD5 response is recomputed from the stored user, password, realm and nonce. challenge()
 * gives the header value that asks for the configured scheme. accepts() reads the scheme word and
 * passes Digest parameters on to acceptsDigest; with Scheme::None it refuses every value.
 */
#include "mapview/support/HttpAuthenticator.h"

#include <QCryptographicHash>
#include <QMap>

namespace MapGeneratorTest {

namespace {

// Gives a lowercase hex digest, the form in which Digest hashes are joined and compared below.
QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The name=value pairs of a Digest answer; values may stand in double quotes, with commas
// inside.
QMap<QByteArray, QByteArray> digestParameters(const QByteArray& text)
{
    QMap<QByteArray, QByteArray> parameters;
    int at = 0;
    while (at < text.size()) {
        // Skips the separators left by the previous pair. For example, 'a=1, b="x,y"' yields a→1
        // and then, after skipping ", ", b→x,y, because the quoted value runs to the closing quote
        // and not to the comma.
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) {
            ++at;
        }
        const int equals = text.indexOf('=', at);
        // Text with no further '=' has no value, so it is dropped and parsing ends.
        if (equals < 0) {
            break;
        }
        const QByteArray name = text.mid(at, equals - at).trimmed().toLower();
        at = equals + 1;
        QByteArray value;
        if (at < text.size() && text[at] == '"') {
            const int close = text.indexOf('"', at + 1);
            // An unclosed quote ends parsing; the pairs read so far are still returned.
            if (close < 0) {
                break;
            }
            value = text.mid(at + 1, close - at - 1);
            at = close + 1;
        } else {
            const int comma = text.indexOf(',', at);
            const int end = comma < 0 ? text.size() : comma;
            value = text.mid(at, end - at).trimmed();
            at = end;
        }
        // A repeated name keeps its last value, since QMap::insert replaces the earlier one.
        parameters.insert(name, value);
    }
    return parameters;
}

} // namespace

HttpAuthenticator::HttpAuthenticator(Scheme scheme, const QByteArray& user, const QByteArray& password)
    : m_scheme(scheme), m_user(user), m_password(password)
{
}

// Basic names only the realm; the Digest challenge also fixes the nonce, the qop and the algorithm
// that acceptsDigest expects back.
QByteArray HttpAuthenticator::challenge() const
{
    if (m_scheme == Scheme::Basic) {
        return QByteArray("Basic realm=\"") + REALM + "\"";
    }
    return QByteArray("Digest realm=\"") + REALM + "\", nonce=\"" + NONCE + "\", qop=\"auth\", algorithm=MD5";
}

bool HttpAuthenticator::accepts(const QByteArray& method, const QByteArray& target,
                                const QByteArray& credentials) const
{
    // The scheme word must be followed by a space; a value without one is refused outright.
    const int space = credentials.indexOf(' ');
    if (space < 0) {
        return false;
    }
    const QByteArray scheme = credentials.left(space).toLower();
    const QByteArray rest = credentials.mid(space + 1).trimmed();
    if (m_scheme == Scheme::Basic) {
        // The decoded bytes must equal user:password exactly, so any extra or missing character
        // fails.
        return scheme == "basic" && QByteArray::fromBase64(rest) == m_user + ':' + m_password;
    }
    return m_scheme == Scheme::Digest && scheme == "digest" && acceptsDigest(method, target, rest);
}

bool HttpAuthenticator::acceptsDigest(const QByteArray& method, const QByteArray& target,
                                      const QByteArray& parameters) const
{
    const QMap<QByteArray, QByteArray> p = digestParameters(parameters);
    const QByteArray uri = p.value("uri");
    // A proxy's client names the whole URL or, as some do, its path alone.
    if (p.value("username") != m_user || p.value("realm") != REALM || p.value("nonce") != NONCE
        || uri.isEmpty() || !target.endsWith(uri) || p.value("qop") != "auth") {
        return false;
    }
    // HA1 hashes user:realm:password and HA2 hashes method:uri, using the uri the client sent. The
    // final hash also covers nonce, nc, cnonce and the fixed "auth" qop.
    const QByteArray ha1 = md5Hex(m_user + ':' + REALM + ':' + m_password);
    const QByteArray ha2 = md5Hex(method + ':' + uri);
    const QByteArray expected =
        md5Hex(ha1 + ':' + NONCE + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    // The client's response is lowered before comparing because md5Hex yields lowercase hex.
    return p.value("response").toLower() == expected;
}

} // namespace MapGeneratorTest
