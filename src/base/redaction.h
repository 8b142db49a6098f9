// Masks private data in text before it leaves the computer or lands where others may see it:
// secrets (authorization values, tokens, values under sensitive keys), account and network
// identifiers, and the names of the person and the machine.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_names.h"

namespace ombrel {

class FileHandle;

struct Redaction {
  // The user's home folder, masked as "~".
  std::string home;
  // The user's names, masked as "<user>".
  std::vector<std::string> userNames;
  // The computer's names, masked as "<computer>".
  std::vector<std::string> computerNames;

  bool operator==(const Redaction&) const = default;

  // This computer's record, made once on first use.
  static const Redaction& current();
  // The record of the computer and user that `host` describes.
  static Redaction from(const HostNames& host);

  // The text with every pattern of the table masked. Never fails; a text with nothing to mask
  // comes back byte for byte.
  std::string scrub(std::string_view text) const;

  // The file's masked text: its last whole lines within `limit` bytes and, when `head` is not
  // zero, its first whole lines within `head` bytes, with a marker counting the bytes left out
  // between them (in `numbers`' format). Absent when the file cannot be read.
  std::optional<std::string> scrubbedFile(const std::filesystem::path& file, std::size_t limit,
                                          std::size_t head = 0,
                                          const NumberFormat& numbers = NumberFormat::user()) const;
  // The same for a file already opened; absent unless it is a regular file.
  std::optional<std::string> scrubbedFile(const FileHandle& file, std::size_t limit,
                                          std::size_t head = 0,
                                          const NumberFormat& numbers = NumberFormat::user()) const;

  // The names of the computer `host` describes: its computer name, local host name and host
  // name, each trimmed and also without a ".local" ending (duplicates included).
  static std::vector<std::string> localComputerNames(const HostNames& host = HostNames::live());

  // The 21 lower-case words that mark a key as holding a secret or an account identity.
  static const std::set<std::string>& sensitiveKeys();
  // Whether a value under `key` is masked: the key squeezed to its letters and digits, or one
  // of its words (split at punctuation and at lower-to-upper steps), is a sensitive word.
  static bool isSensitiveKey(std::string_view key);

  // The name as a Windows (NetBIOS) computer name: at most 15 characters from a fixed set, in
  // capitals; absent when that adds nothing beyond the name itself.
  static std::optional<std::string> windowsComputerName(std::string_view name);
  // The trimmed, distinct names worth masking: not too short, not a generic model name.
  static std::set<std::string> maskableComputerNames(const std::vector<std::string>& names);
  // The text with every whole-word occurrence of each name, in any letter case, replaced by
  // `tag`; longer names first.
  static std::string replacingNames(const std::set<std::string>& names, std::string_view text,
                                    std::string_view tag);
  // Whether a candidate (zone suffix allowed) is an IPv6 address worth masking.
  static bool isMaskableIPv6(std::string_view candidate);

  // --- Identifiers that no row above knows by their owner: the passes a text that leaves
  // the computer (a report's logs) takes after the scrub, in this order.

  // The key words, squeezed to lower-case letters and digits, whose values are ids: a key
  // that ends with one of the suffixes or is one of the whole keys.
  static const std::vector<std::string>& idKeySuffixes();
  static const std::set<std::string>& idKeys();
  // 1. values under id keys become "<id>" (quotes kept); 2. the name after "logged in as"
  // and the like becomes "<id>"; 3. each distinct UUID becomes "<uuid-N>", numbered from 1
  // in the text; 4. runs of 32 or more hex digits become "<hex>". A text with none comes
  // back as it was.
  static std::string maskingIDs(std::string_view text);

  // Control, format, private-use and other invisible scalars that hide text from a reader.
  // Tab, line feed and carriage return are not hidden.
  static bool isHidden(char32_t scalar);
  // Whether the text holds a hidden scalar or a carriage return.
  static bool hasHidden(std::string_view text);
  // The text without hidden scalars, every carriage return not followed by a line feed
  // turned into one.
  static std::string withoutHidden(std::string_view text);
};

namespace detail {
// Whether the table's rows search only the lines that hold the literal text each row needs
// (the default: same result, much faster) or every line. `off` is there so tests can show
// that the two agree.
enum class LineFilter { on, off };
std::string scrub(const Redaction& record, std::string_view text, LineFilter filter);
}  // namespace detail

}  // namespace ombrel
