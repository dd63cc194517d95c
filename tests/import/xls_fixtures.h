#pragma once

// Damaged ".xls" workbooks built in the tests from the published compound-file layout (512-byte
// header, one sector of the allocation table, one directory sector), so no binary fixture is kept.

#include <cstdint>
#include <cstring>
#include <string>

namespace qv::test {

/// A compound file holding only its root entry, whose name length (bytes 64-65 of the directory
/// entry, at most 64 by the format) is `nameBytes`. 0x2E16 makes FreeXL 1.0.6 hand iconv 11,798
/// bytes of a 64-byte name: it reads far outside its own buffer.
inline std::string CompoundFileWithRootNameLength(std::uint16_t nameBytes) {
    std::string f(3 * 512, '\0');
    auto put16 = [&](std::size_t at, std::uint16_t v) { f[at] = char(v & 0xFF), f[at + 1] = char(v >> 8); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, std::uint16_t(v & 0xFFFF)), put16(at + 2, std::uint16_t(v >> 16)); };
    std::memcpy(f.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(0x18, 0x3E);   // minor version
    put16(0x1A, 3);      // major version: 512-byte sectors
    put16(0x1C, 0xFFFE); // byte order mark
    put16(0x1E, 9);      // sector shift
    put16(0x20, 6);      // mini sector shift
    put32(0x2C, 1);      // one allocation-table sector
    put32(0x30, 1);      // directory in sector 1
    put32(0x38, 0x1000); // mini stream cut-off
    put32(0x3C, 0xFFFFFFFE), put32(0x44, 0xFFFFFFFE); // no mini table, no further table sectors
    for (int i = 0; i < 109; ++i) put32(0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    const std::size_t fat = 512, dir = 1024;
    for (int i = 0; i < 128; ++i) put32(fat + 4 * i, i == 0 ? 0xFFFFFFFD : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 3; ++k) put32(dir + 128 * e + 0x44 + 4 * k, 0xFFFFFFFF); // no siblings, no child
    const char name[] = "Root Entry";
    for (std::size_t i = 0; i < sizeof name - 1; ++i) f[dir + 2 * i] = name[i];
    put16(dir + 0x40, nameBytes);
    f[dir + 0x42] = 5; // root storage
    f[dir + 0x43] = 1; // black
    put32(dir + 0x74, 0xFFFFFFFE);
    return f;
}

} // namespace qv::test
