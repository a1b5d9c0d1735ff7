// The DOS attribute bits, and their form on a Linux file system: the
// extended attribute user.DOSATTRIB in which Samba and Wine keep them, read
// from the raw bytes of that attribute's value. Pure: the caller fetches the value; nothing
// here touches the system, so the Windows build compiles it too.
#ifndef TIDEWELL_DOS_DOS_ATTRIB_H_
#define TIDEWELL_DOS_DOS_ATTRIB_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidewell {

/// The attribute bits of a DOS directory entry, as a search's record and
/// DOS itself hold them.
enum Attribute : uint8_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeVolumeLabel = 0x08,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
};

/// The extended attribute's name, as Samba's smbd and Wine write it.
inline constexpr char kDosAttribName[] = "user.DOSATTRIB";

/// The attribute bits a user.DOSATTRIB value can give an entry: read-only
/// (01h), hidden (02h), system (04h), directory (10h) and archive (20h).
/// The directory bit makes no file a directory, but a Samba client sees a
/// directory under that name, and DOS never deletes one: the file is kept.
/// The volume-label bit is never taken from the value.
inline constexpr uint8_t kDosAttribBits = 0x37;

/// The DOS attributes held in a user.DOSATTRIB value, masked to
/// kDosAttribBits, or nullopt when the value cannot be read: a text with no
/// hex digit where sscanf "%x" looks for one, a binary form of an unknown version, or one
/// cut short of its version's fixed fields (as Samba's reader refuses it).
///
/// Both forms Samba writes or reads are taken:
/// - the hex text form, with or without a terminating zero byte (Wine
///   writes it without, Samba's own marshaller with), read as Samba reads
///   it, with sscanf "%x": `0x1junk`, ` 0x1` and `0x100000001` are 01h;
/// - Samba's binary form, versions 1 to 5 (Samba 4.17 writes 5).
std::optional<uint8_t> ParseDosAttrib(std::string_view value);

}  // namespace tidewell

#endif  // TIDEWELL_DOS_DOS_ATTRIB_H_
