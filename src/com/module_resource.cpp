/*
 * Finds a named blob in an ELF shared library file. It walks the section headers to the section
 * named .rsrc and then scans that section's entries. ReadModuleResource only reads the file and
 * passes the bytes to ModuleResourceIn, which does all the parsing and checks every offset against
 * the bytes. Each failure is reported through the fail lambda as the name, a colon and a reason.
 * Headers are copied out with memcpy rather than cast, so no alignment of the file's bytes is
 * assumed.
 */
#include "com/module_resource.h"

#include <elf.h>

#include <cstring>

#include "platform/whole_file.h"

namespace scoop::com {

namespace {

// The section resources live in.
constexpr char kSectionName[] = ".rsrc";

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t Align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

}  // namespace

std::optional<std::string> ReadModuleResource(const std::string& host_path, std::string_view type,
                                              uint32_t id, std::string* error) {
  std::optional<std::string> file = platform::ReadWholeFile(host_path);
  if (!file) {
    if (error) *error = host_path + ": cannot open the file";
    return std::nullopt;
  }
  return ModuleResourceIn(*file, host_path, type, id, error);
}

std::optional<std::string> ModuleResourceIn(std::string_view file, std::string_view name,
                                            std::string_view type, uint32_t id,
                                            std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = std::string(name) + ": " + why;
    return std::nullopt;
  };
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return fail("not a shared library");
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return fail("not a shared library");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    return fail("not a 64-bit little-endian library");
  }
  // The section count is compared with how many headers fit after e_shoff. That subtraction cannot
  // wrap because e_shoff was checked first, and together these checks keep every section(i) read
  // inside the file.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff > file.size() ||
      header.e_shnum > (file.size() - header.e_shoff) / sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return fail("damaged section table");
  }
  auto section = [&](size_t index) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  Elf64_Shdr names = section(header.e_shstrndx);
  if (names.sh_offset > file.size() || names.sh_size > file.size() - names.sh_offset) {
    return fail("damaged section names");
  }
  std::string_view name_table(file.data() + names.sh_offset, names.sh_size);
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s = section(i);
    // sh_name is an offset into the section-name table. An out-of-range offset skips that section
    // instead of failing.
    if (s.sh_name >= name_table.size()) continue;
    std::string_view name = name_table.substr(s.sh_name);
    name = name.substr(0, name.find('\0'));
    if (name != kSectionName) continue;
    if (s.sh_type != SHT_PROGBITS || s.sh_offset > file.size() ||
        s.sh_size > file.size() - s.sh_offset) {
      return fail("damaged resource section");
    }
    std::string_view data(file.data() + s.sh_offset, s.sh_size);
    size_t at = 0;
    // Each entry holds a NUL-terminated type, padding to 4 bytes, a 32-bit id, a 32-bit size, and
    // then the data padded to 4. For type TYPELIB at 0, the NUL is at 7, the fields start at 8 and
    // the data at 16, and a 5-byte blob moves at to 24.
    while (at + 4 <= data.size()) {
      // A zero byte where a type would start is read as padding and skipped one word at a time.
      if (data[at] == '\0') {  // padding between entries
        at += 4;
        continue;
      }
      size_t end = data.find('\0', at);
      if (end == std::string_view::npos) return fail("damaged resource section");
      std::string_view entry_type = data.substr(at, end - at);
      size_t fields = Align4(end + 1);
      if (fields + 8 > data.size()) return fail("damaged resource section");
      uint32_t entry_id, size;
      std::memcpy(&entry_id, data.data() + fields, 4);
      std::memcpy(&size, data.data() + fields + 4, 4);
      size_t start = fields + 8;
      if (size > data.size() - start) return fail("damaged resource section");
      if (entry_type == type && entry_id == id) return std::string(data.substr(start, size));
      at = start + Align4(size);
    }
    // Only the first section named .rsrc is scanned. Reaching its end without a match reports the
    // resource as missing.
    break;
  }
  return fail("no resource " + std::string(type) + " " + std::to_string(id));
}

}  // namespace scoop::com
