#include "formats/appinfo.h"

#include <array>
#include <charconv>
#include <cstring>

#include "core/unicode.h"
#include "formats/text_decoding.h"
#include "formats/whole_file.h"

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

bool isASCII(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0x80) return false;
  }
  return true;
}

std::string textOf(const SharedBytes& bytes) {
  if (isASCII(bytes.span())) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return TextDecoding::utf8(bytes.span());
}

template <typename Integer>
std::string decimal(Integer value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// Shortest text that reads back as the same float, with ".0" on whole numbers.
std::string floatText(float value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

class Decoder {
 public:
  Decoder(const AppInfoVDF& file, std::int64_t limit) : file_(file), limit_(limit) {}

  std::optional<KV::Entries> object(std::int64_t& pos, int depth) {
    if (depth > maxDepth || pos >= limit_) return std::nullopt;
    const ByteReader& reader = file_.reader;
    KV::Entries entries;
    while (pos < limit_) {
      const auto type = reader.u8(pos);
      if (!type) return std::nullopt;
      ++pos;
      if (*type == typeEnd || *type == typeAlternateEnd) return entries;

      std::string key;
      if (file_.version == 41) {
        if (pos + 4 > limit_) return std::nullopt;
        const auto index = reader.i32(pos);
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= file_.strings.size()) {
          return std::nullopt;
        }
        key = file_.strings[static_cast<std::size_t>(*index)];
        pos += 4;
      } else {
        const auto terminated = reader.zeroTerminated(pos, limit_);
        if (!terminated) return std::nullopt;
        key = textOf(terminated->bytes);
        pos = terminated->next;
      }

      auto value = this->value(*type, pos, depth);
      if (!value) return std::nullopt;
      entries.push_back({std::move(key), std::move(*value)});
    }
    return std::nullopt;  // no end marker before the record's end
  }

 private:
  std::optional<KV> value(std::uint8_t type, std::int64_t& pos, int depth) {
    const ByteReader& reader = file_.reader;
    const auto fits = [&](std::int64_t width) { return pos + width <= limit_; };
    switch (type) {
      case typeObject: {
        auto nested = object(pos, depth + 1);
        if (!nested) return std::nullopt;
        return KV::object(std::move(*nested));
      }
      case typeString: {
        const auto terminated = reader.zeroTerminated(pos, limit_);
        if (!terminated) return std::nullopt;
        pos = terminated->next;
        return KV::string(textOf(terminated->bytes));
      }
      case typeInt32:
      case typePointer:
      case typeColor: {
        if (!fits(4)) return std::nullopt;
        const auto number = reader.i32(pos);
        if (!number) return std::nullopt;
        pos += 4;
        return KV::string(decimal(*number));
      }
      case typeFloat: {
        if (!fits(4)) return std::nullopt;
        const auto bits = reader.u32(pos);
        if (!bits) return std::nullopt;
        pos += 4;
        float number = 0;
        std::memcpy(&number, &*bits, sizeof number);
        return KV::string(floatText(number));
      }
      case typeWideString: {
        const auto text = reader.utf16String(pos, limit_);
        if (!text) return std::nullopt;
        pos = text->next;
        return KV::string(text->text);
      }
      case typeUInt64: {
        if (!fits(8)) return std::nullopt;
        const auto number = reader.u64(pos);
        if (!number) return std::nullopt;
        pos += 8;
        return KV::string(decimal(*number));
      }
      case typeInt64: {
        if (!fits(8)) return std::nullopt;
        const auto number = reader.i64(pos);
        if (!number) return std::nullopt;
        pos += 8;
        return KV::string(decimal(*number));
      }
      default:
        return std::nullopt;
    }
  }

  const AppInfoVDF& file_;
  std::int64_t limit_;
};

std::optional<std::string> stringAt(const KV& tree, std::initializer_list<std::string_view> path) {
  const KV* found = tree.lookup(path);
  return found ? found->stringValue() : std::nullopt;
}

std::string lowercased(std::string_view text) {
  if (isASCII({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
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
  auto bytes = readWholeFile(path);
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
    std::int64_t pos = *tableOffset + 4;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const auto terminated = reader.zeroTerminated(pos);
      if (!terminated) return std::nullopt;
      file.strings.push_back(textOf(terminated->bytes));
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
  const auto body = bodies.find(id);
  if (body == bodies.end()) return std::nullopt;
  const auto [start, end] = body->second;
  const auto lastUpdated = reader.u32(start + 4);
  const auto changeNumber = reader.u32(start + 36);
  if (!lastUpdated || !changeNumber) return std::nullopt;

  std::int64_t pos = start + keyValuesOffset;
  Decoder decoder(*this, end);
  auto entries = decoder.object(pos, 0);
  if (!entries) return std::nullopt;

  App app;
  app.id = id;
  app.changeNumber = *changeNumber;
  app.lastUpdated = Date::fromUnixSeconds(static_cast<double>(*lastUpdated));
  for (KV::Entry& entry : *entries) {
    if (KeyValues::equalsIgnoringCase(entry.key, "appinfo")) {
      app.info = std::move(entry.value);
      return app;
    }
  }
  app.info = KV::object(std::move(*entries));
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
