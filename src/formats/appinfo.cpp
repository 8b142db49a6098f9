#include "formats/appinfo.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "formats/kv_storage.h"
#include "formats/text_decoding.h"

namespace ombrel {

namespace {

constexpr std::int64_t headerSize40 = 8;
constexpr std::int64_t headerSize41 = 16;
constexpr std::int64_t minimumBody = 60;
constexpr std::int64_t keyValuesOffset = 60;
constexpr int maxDepth = 63;  // levels below the outermost object

enum Type : std::uint8_t {
  typeObject = 0,
  typeString = 1,
  typeInt32 = 2,
  typeFloat = 3,
  typePointer = 4,
  typeWideString = 5,
  typeColor = 6,
  typeUInt64 = 7,
  typeEnd = 8,
  typeInt64 = 10,
  typeAlternateEnd = 11,
};

bool isASCII(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// Room a number's text takes at most: 20 digits and a sign for 64 bits; a float's shortest
// form with its sign, exponent and the ".0" of whole numbers fits as well.
constexpr std::size_t numberRoom = 24;

template <typename Integer>
std::string_view decimal(KVBuilder& tree, Integer value) {
  char* room = tree.textRoom(numberRoom);
  const auto result = std::to_chars(room, room + numberRoom, value);
  const auto used = static_cast<std::size_t>(result.ptr - room);
  tree.trim(room, numberRoom, used);
  return {room, used};
}

// Shortest text that reads back as the same float, with ".0" on whole numbers.
std::string_view floatText(KVBuilder& tree, float value) {
  char* room = tree.textRoom(numberRoom);
  const auto result = std::to_chars(room, room + numberRoom - 2, value);
  auto used = static_cast<std::size_t>(result.ptr - room);
  if (std::string_view(room, used).find_first_not_of("-0123456789") == std::string_view::npos) {
    room[used++] = '.';
    room[used++] = '0';
  }
  tree.trim(room, numberRoom, used);
  return {room, used};
}

// Bytes of the file as text: a view of them when they are already well-formed UTF-8, which
// they nearly always are, else their converted text kept in the tree.
std::string_view textIn(KVBuilder& tree, std::string_view bytes) {
  if (isASCII(bytes) || isValidUTF8(bytes)) return bytes;
  return tree.copy(TextDecoding::utf8(bytes));
}

// Decodes one record's key-values in two passes over its body: the first checks every entry
// and counts each object's entries, the second builds the tree into one block sized from
// those counts. Texts that need no conversion view the file's bytes, which the tree keeps
// alive. Decoding every app of a large cache spends most of its time here, so the reads check
// the body's bounds inline; the body itself came from the file's ByteReader.
class Decoder {
 public:
  Decoder(const AppInfoVDF& file, SharedBytes body)
      : file_(file), body_(std::move(body)), bytes_(body_.data()), size_(body_.size()) {
    counts_.reserve(32);
  }

  // The object at `start`, or absent when the record is damaged anywhere.
  std::optional<KV> decode(std::size_t start) {
    pos_ = std::min(start, size_);
    if (!check(0)) return std::nullopt;
    pos_ = std::min(start, size_);
    KVBuilder tree(entryCount_ * sizeof(KV::Entry) + textRoom_ + alignof(KV::Entry), body_);
    const auto root = build(tree);
    if (!root) return std::nullopt;
    return tree.finish(*root);
  }

 private:
  // One object up to its end marker, nested objects at most 63 levels below the outermost.
  bool check(int depth) {
    if (depth > maxDepth || pos_ >= size_) return false;
    const std::size_t slot = counts_.size();
    counts_.push_back(0);
    while (pos_ < size_) {
      const std::uint8_t type = bytes_[pos_++];
      if (type == typeEnd || type == typeAlternateEnd) return true;
      if (!key()) return false;
      switch (type) {
        case typeObject:
          if (!check(depth + 1)) return false;
          break;
        case typeString:
          if (!zeroTerminated()) return false;
          break;
        case typeInt32:
        case typeFloat:
        case typePointer:
        case typeColor:
          if (!fits(4)) return false;
          pos_ += 4;
          textRoom_ += numberRoom;
          break;
        case typeUInt64:
        case typeInt64:
          if (!fits(8)) return false;
          pos_ += 8;
          textRoom_ += numberRoom;
          break;
        case typeWideString: {
          const std::size_t from = pos_;
          skipWide();
          // Each unit becomes at most three bytes of UTF-8.
          textRoom_ += (pos_ - from) / 2 * 3 + 3;
          break;
        }
        default:
          return false;
      }
      ++counts_[slot];
      ++entryCount_;
    }
    return false;  // no end marker before the record's end
  }

  // Builds what check() accepted; its bounds checks stay as a guard.
  std::optional<KVBuilder::Node> build(KVBuilder& tree) {
    if (next_ >= counts_.size()) return std::nullopt;
    const std::uint32_t count = counts_[next_++];
    KV::Entry* pairs = tree.pairs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (pos_ >= size_) return std::nullopt;
      const std::uint8_t type = bytes_[pos_++];
      const auto name = key();
      if (!name) return std::nullopt;
      const std::string_view keyText = keyIn(tree, *name);
      KVBuilder::Node value;
      switch (type) {
        case typeObject: {
          const auto nested = build(tree);
          if (!nested) return std::nullopt;
          value = *nested;
          break;
        }
        case typeString: {
          const auto text = zeroTerminated();
          if (!text) return std::nullopt;
          value = KVBuilder::leaf(textIn(tree, *text));
          break;
        }
        case typeInt32:
        case typePointer:
        case typeColor:
          if (!fits(4)) return std::nullopt;
          value =
              KVBuilder::leaf(decimal(tree, static_cast<std::int32_t>(little<std::uint32_t>())));
          break;
        case typeFloat: {
          if (!fits(4)) return std::nullopt;
          const auto bits = little<std::uint32_t>();
          float number = 0;
          std::memcpy(&number, &bits, sizeof number);
          value = KVBuilder::leaf(floatText(tree, number));
          break;
        }
        case typeWideString: {
          // Rare enough to go through the general reader, whose rules skipWide() follows.
          const auto text = ByteReader{body_}.utf16String(static_cast<std::int64_t>(pos_),
                                                          static_cast<std::int64_t>(size_));
          if (!text) return std::nullopt;
          pos_ = static_cast<std::size_t>(text->next);
          value = KVBuilder::leaf(tree.copy(text->text));
          break;
        }
        case typeUInt64:
          if (!fits(8)) return std::nullopt;
          value = KVBuilder::leaf(decimal(tree, little<std::uint64_t>()));
          break;
        case typeInt64:
          if (!fits(8)) return std::nullopt;
          value =
              KVBuilder::leaf(decimal(tree, static_cast<std::int64_t>(little<std::uint64_t>())));
          break;
        default:
          return std::nullopt;
      }
      tree.place(pairs + i, keyText, value);
    }
    if (pos_ >= size_) return std::nullopt;
    ++pos_;  // the end marker
    return KVBuilder::object(pairs, count);
  }

  // Version 41 keys are indexes into the table; version 40 keys are zero-terminated texts in
  // the body.
  struct Key {
    std::int64_t index = -1;
    std::string_view inlined;
  };

  std::optional<Key> key() {
    if (file_.version == 41) {
      if (!fits(4)) return std::nullopt;
      const auto index = static_cast<std::int32_t>(little<std::uint32_t>());
      if (index < 0 || static_cast<std::size_t>(index) >= file_.strings.size()) {
        return std::nullopt;
      }
      return Key{index, {}};
    }
    const auto text = zeroTerminated();
    if (!text) return std::nullopt;
    return Key{-1, *text};
  }

  // A table key views the table in the file unless it had to be converted.
  std::string_view keyIn(KVBuilder& tree, const Key& name) const {
    if (name.index < 0) return textIn(tree, name.inlined);
    const auto index = static_cast<std::size_t>(name.index);
    if (index < file_.stringPlaces.size()) {
      const AppInfoVDF::StringPlace& place = file_.stringPlaces[index];
      if (!place.converted && place.offset >= 0 && place.size >= 0 &&
          place.size <= file_.reader.count() - place.offset) {
        return {reinterpret_cast<const char*>(file_.reader.data.data()) + place.offset,
                static_cast<std::size_t>(place.size)};
      }
    }
    return tree.copy(file_.strings[index]);
  }

  bool fits(std::size_t width) const { return width <= size_ - pos_; }

  template <typename Integer>
  Integer little() {
    Integer value = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&value, bytes_ + pos_, sizeof value);
    } else {
      for (std::size_t i = sizeof(Integer); i > 0; --i) {
        value = static_cast<Integer>((value << 8) | bytes_[pos_ + i - 1]);
      }
    }
    pos_ += sizeof(Integer);
    return value;
  }

  // The bytes up to a zero byte that lies before the body's end, and past that zero byte.
  std::optional<std::string_view> zeroTerminated() {
    const void* zero = std::memchr(bytes_ + pos_, 0, size_ - pos_);
    if (zero == nullptr) return std::nullopt;
    const auto length =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes_) - pos_;
    const std::string_view text(reinterpret_cast<const char*>(bytes_ + pos_), length);
    pos_ += length + 1;
    return text;
  }

  // Whole UTF-16 units up to a zero unit, or to the end when there is none.
  void skipWide() {
    while (size_ - pos_ >= 2) {
      const bool zero = bytes_[pos_] == 0 && bytes_[pos_ + 1] == 0;
      pos_ += 2;
      if (zero) return;
    }
    pos_ = size_;
  }

  const AppInfoVDF& file_;
  SharedBytes body_;
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<std::uint32_t> counts_;  // entries of each object, in the order objects start
  std::size_t next_ = 0;
  std::size_t entryCount_ = 0;  // entries of every object
  std::size_t textRoom_ = 0;    // bytes of the texts that numbers and UTF-16 strings become
};

std::optional<std::string> stringAt(const KV& tree, std::initializer_list<std::string_view> path) {
  const KV* found = tree.lookup(path);
  return found ? found->stringValue() : std::nullopt;
}

std::string lowercased(std::string_view text) {
  if (isASCII(text)) {
    std::string lower(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  return Unicode::lowercased(text);
}

}  // namespace

std::optional<AppInfoVDF> AppInfoVDF::read(const std::filesystem::path& path) {
  // Steam's app cache of a very large library stays well below this.
  constexpr std::uint64_t maxFileBytes = 256 * 1024 * 1024;
  auto bytes = readWholeFile(path, maxFileBytes);
  if (!bytes) return std::nullopt;
  return from(SharedBytes(std::move(*bytes)));
}

std::optional<AppInfoVDF> AppInfoVDF::from(SharedBytes data) {
  AppInfoVDF file;
  file.reader = ByteReader{std::move(data)};
  const ByteReader& reader = file.reader;
  const std::int64_t size = reader.count();

  const auto magic = reader.u32(0);
  if (!magic || (*magic != magic40 && *magic != magic41)) return std::nullopt;
  file.version = *magic == magic41 ? 41 : 40;
  const auto universe = reader.u32(4);
  if (!universe) return std::nullopt;
  file.universe = *universe;

  std::int64_t start = headerSize40;
  std::int64_t limit = size;
  if (file.version == 41) {
    const auto tableOffset = reader.i64(8);
    if (!tableOffset || *tableOffset < headerSize41 || *tableOffset > size) return std::nullopt;
    const auto count = reader.u32(*tableOffset);
    // Each string takes at least its terminator.
    if (!count || *count > size - *tableOffset - 4) return std::nullopt;
    file.strings.reserve(*count);
    file.stringPlaces.reserve(*count);
    std::int64_t pos = *tableOffset + 4;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const auto terminated = reader.zeroTerminated(pos);
      if (!terminated) return std::nullopt;
      const std::string_view bytes(reinterpret_cast<const char*>(terminated->bytes.data()),
                                   terminated->bytes.size());
      const bool wellFormed = isASCII(bytes) || isValidUTF8(bytes);
      file.strings.push_back(wellFormed ? std::string(bytes) : TextDecoding::utf8(bytes));
      file.stringPlaces.push_back({pos, terminated->next - 1 - pos, !wellFormed});
      pos = terminated->next;
    }
    start = headerSize41;
    limit = *tableOffset;
  }

  // Indexing touches only the fixed part of each record.
  std::int64_t pos = start;
  for (;;) {
    const auto id = reader.u32(pos);
    if (!id || *id == 0) break;
    const auto bodySize = reader.u32(pos + 4);
    if (!bodySize) break;
    const std::int64_t bodyStart = pos + 8;
    if (*bodySize < minimumBody || bodyStart > limit || *bodySize > limit - bodyStart) break;
    const std::int64_t bodyEnd = bodyStart + *bodySize;
    if (file.bodies.emplace(*id, Range{bodyStart, bodyEnd}).second) file.appIDs.push_back(*id);
    pos = bodyEnd;
  }
  return file;
}

std::optional<AppInfoVDF::App> AppInfoVDF::app(std::uint32_t id) const {
  const auto found = bodies.find(id);
  if (found == bodies.end()) return std::nullopt;
  const auto [start, end] = found->second;
  const auto lastUpdated = reader.u32(start + 4);
  const auto changeNumber = reader.u32(start + 36);
  if (!lastUpdated || !changeNumber) return std::nullopt;

  const auto body = reader.bytes(start, end - start);
  if (!body) return std::nullopt;
  Decoder decoder(*this, *body);
  auto root = decoder.decode(keyValuesOffset);
  if (!root) return std::nullopt;

  App app;
  app.id = id;
  app.changeNumber = *changeNumber;
  app.lastUpdated = Date::fromUnixSeconds(static_cast<double>(*lastUpdated));
  for (const KV::Entry& entry : root->entries()) {
    if (KeyValues::equalsIgnoringCase(entry.key, "appinfo")) {
      // The copy shares the decoded block, which it keeps alive.
      app.info = entry.value;
      return app;
    }
  }
  app.info = std::move(*root);
  return app;
}

std::vector<std::string> AppInfoVDF::splitOSList(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    std::string_view piece =
        text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(lowercased(piece));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return pieces;
}

std::optional<std::string> AppInfoVDF::App::name() const {
  return stringAt(info, {"common", "name"});
}

std::optional<std::string> AppInfoVDF::App::type() const {
  return stringAt(info, {"common", "type"});
}

std::vector<std::string> AppInfoVDF::App::osList() const {
  const auto text = stringAt(info, {"common", "oslist"});
  return text ? splitOSList(*text) : std::vector<std::string>{};
}

std::optional<std::string> AppInfoVDF::App::installDir() const {
  return stringAt(info, {"config", "installdir"});
}

std::vector<AppInfoVDF::Launch> AppInfoVDF::App::launches() const {
  std::vector<Launch> out;
  const KV* launch = info.lookup({"config", "launch"});
  if (launch == nullptr || !launch->isObject()) return out;
  for (const KV::Entry& entry : launch->entries()) {
    const KV& value = entry.value;
    auto executable = stringAt(value, {"executable"});
    if (!executable || executable->empty()) continue;
    Launch item;
    item.key = entry.key;
    item.executable = std::move(*executable);
    item.arguments = stringAt(value, {"arguments"}).value_or("");
    item.workingDir = stringAt(value, {"workingdir"});
    item.description = stringAt(value, {"description"});
    item.type = stringAt(value, {"type"});
    if (const auto osList = stringAt(value, {"config", "oslist"})) {
      item.osList = splitOSList(*osList);
    }
    item.osArch = stringAt(value, {"config", "osarch"});
    item.betaKey = stringAt(value, {"config", "BetaKey"});
    item.ownsDLC = stringAt(value, {"config", "ownsdlc"});
    item.realm = stringAt(value, {"config", "realm"});
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace ombrel
