/*
 * Builds a ZIP archive in memory from queued entries. Each entry becomes a local header followed
 * by its payload. A matching central directory record is collected separately and appended after
 * all entries, then closed by an end record that points to it. Entries can lie about their size or
 * checksum on purpose, and deflated entries use stored blocks, so no compressor is involved.
 */
#include "trackreader/support/ZipFixtureWriter.h"

#include <algorithm>
#include <fstream>

namespace TestSupport {

namespace {

uint32_t crc32(const std::string& data)
{
    // The table is built on the first call and reused by all later ones.
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
        ready = true;
    }
    // The register starts with all bits set and is inverted at the end, as in the ZIP form of
    // CRC-32.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t value)
{
    // Values are written low byte first: put32 of 0x12345678 writes 78 56 34 12.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Raw deflate made of stored blocks only: valid for every inflater, no zlib needed.
std::string storedDeflate(const std::string& data)
{
    std::string out;
    size_t pos = 0;
    do {
        // Each block holds at most 65535 bytes. For example, 70000 bytes give a block of 65535 and
        // a final block of 4465.
        const size_t length = std::min<size_t>(data.size() - pos, 65535);
        const bool last = pos + length >= data.size();
        // The header byte is 1 on the last block and 0 on the others; the block type bits are 0
        // for a stored block.
        out += static_cast<char>(last ? 1 : 0);
        put16(out, static_cast<uint32_t>(length));
        // The length is followed by its one's complement, which an inflater checks against it.
        put16(out, static_cast<uint32_t>(~length & 0xFFFF));
        out.append(data, pos, length);
        pos += length;
    } while (pos < data.size());
    return out;
}

} // namespace

void ZipFixtureWriter::addFile(const std::string& name, const std::string& data)
{
    Entry entry;
    entry.name = name;
    entry.data = data;
    m_entries.push_back(entry);
}

void ZipFixtureWriter::addDirectory(const std::string& name)
{
    Entry entry;
    entry.name = name;
    entry.unixMode = 040755;
    m_entries.push_back(entry);
}

void ZipFixtureWriter::addEntry(const Entry& entry)
{
    m_entries.push_back(entry);
}

std::string ZipFixtureWriter::bytes() const
{
    std::string out;
    std::string central;
    for (const Entry& entry : m_entries) {
        const std::string payload = entry.deflate ? storedDeflate(entry.data) : entry.data;
        // The checksum covers the unpacked data, not the payload. wrongChecksum flips its lowest
        // bit so that it no longer matches.
        const uint32_t crc = crc32(entry.data) ^ (entry.wrongChecksum ? 1u : 0u);
        const uint32_t method = entry.deflate ? 8 : 0;
        // The compressed size is always the real payload size; only the uncompressed size can be
        // made to lie.
        const uint32_t size = entry.declaredSize >= 0 ? static_cast<uint32_t>(entry.declaredSize)
                                                      : static_cast<uint32_t>(entry.data.size());
        // The entry's start offset is recorded before its header is written, because the central
        // record points back to it.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // Local header.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // UTF-8 names
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        // Compressed size, then uncompressed size.
        put32(out, static_cast<uint32_t>(payload.size()));
        put32(out, size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += payload;
        // Central directory record.
        put32(central, 0x02014b50);
        put16(central, (3u << 8) | 20); // made by Unix
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(payload.size()));
        put32(central, size);
        put16(central, static_cast<uint32_t>(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode goes in the upper 16 bits of the external attributes. The "made by" value
        // above makes readers take it as a Unix mode.
        put32(central, entry.unixMode << 16);
        put32(central, offset);
        central += entry.name;
    }
    // The central directory starts right after the last entry's payload, and the end record stores
    // this offset.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Both the entries on this disk and the total are the full count, since the archive spans a
    // single disk.
    put16(out, static_cast<uint32_t>(m_entries.size()));
    put16(out, static_cast<uint32_t>(m_entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

bool ZipFixtureWriter::writeTo(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    // The archive is built in full before it is written, so a failure writes nothing partial of
    // its own.
    const std::string data = bytes();
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(file);
}

} // namespace TestSupport
