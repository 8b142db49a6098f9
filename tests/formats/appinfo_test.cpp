/*
 * Checks the appinfo reader by building files byte by byte in memory, opening them and comparing
 * what it returns. A KVWriter encodes one app's key-values, a FileWriter wraps the finished bytes
 * in a record, and build() adds the header and, for version 41, the key table. KVWriters made by
 * one FileWriter share its table, so key-values must be complete before build() is called. The
 * AppInfo tests run once per file version, 40 and 41, while the plain tests after them mostly
 * concern the version 41 layout, field lookup and reading from disk.
 */
#include "formats/appinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/byte_writer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::putU32;
using testing::putU64;

void putText(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Writes binary key-values the way Steam lays them out, in either version.
class KVWriter {
 public:
  // Keeps a reference to the table rather than a copy, so the table's owner must outlive this
  // writer.
  KVWriter(int version, std::vector<std::string>& table) : version_(version), table_(table) {}

  KVWriter& open(std::string_view key) { return entry(0, key); }
  // An end marker is the lone byte 8 with no key. The root object has no opening entry, so a
  // complete tree needs one more close() than open().
  KVWriter& close() {
    bytes.push_back(8);
    return *this;
  }
  KVWriter& string(std::string_view key, std::string_view value) {
    entry(1, key);
    putText(bytes, value);
    return *this;
  }
  KVWriter& int32(std::string_view key, std::int32_t value) {
    entry(2, key);
    putU32(bytes, static_cast<std::uint32_t>(value));
    return *this;
  }
  // The float's bit pattern is stored, not its numeric value converted to an integer: 1.0f goes
  // out as 0x3F800000.
  KVWriter& float32(std::string_view key, float value) {
    entry(3, key);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    putU32(bytes, bits);
    return *this;
  }
  // Units are written low byte first, so u"a" becomes 61 00. The terminator is a whole zero unit,
  // two bytes, because a single zero byte also occurs inside ordinary characters. Passing false
  // for terminated leaves it out to produce damaged input.
  KVWriter& wide(std::string_view key, std::u16string_view value, bool terminated = true) {
    entry(5, key);
    for (const char16_t unit : value) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return *this;
  }
  KVWriter& uint64(std::string_view key, std::uint64_t value) {
    entry(7, key);
    putU64(bytes, value);
    return *this;
  }
  KVWriter& int64(std::string_view key, std::int64_t value) {
    entry(10, key);
    putU64(bytes, static_cast<std::uint64_t>(value));
    return *this;
  }
  // Writes the type byte and the key, but no value. Called directly, it lets a test pair a type
  // code with hand-written value bytes from raw(), or with none at all. Version 40 spells the key
  // out in place; version 41 stores a four-byte index into the shared table instead.
  KVWriter& entry(std::uint8_t type, std::string_view key) {
    bytes.push_back(type);
    if (version_ == 40) {
      putText(bytes, key);
    } else {
      putU32(bytes, index(key));
    }
    return *this;
  }
  KVWriter& raw(std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }

  // Public because tests pass it to record() when the tree is complete, and may append to it
  // directly to write what the methods would not produce.
  Bytes bytes;

 private:
  // Returns the position of an equal key or appends a new one, so each distinct key is stored
  // once. The comparison is exact: "name" and "Name" get two entries.
  std::uint32_t index(std::string_view key) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      if (table_[i] == key) return static_cast<std::uint32_t>(i);
    }
    table_.emplace_back(key);
    return static_cast<std::uint32_t>(table_.size() - 1);
  }

  int version_;
  std::vector<std::string>& table_;
};

// A whole appinfo.vdf: header, records, the zero id that ends them, and the key table.
class FileWriter {
 public:
  explicit FileWriter(int fileVersion) : version(fileVersion) {}

  // The returned writer refers to this object's table, so keys it adds appear in the file that
  // build() produces later.
  KVWriter kv() { return KVWriter(version, table); }

  // Lays out the id, the size and a body. The size counts the 60 fixed bytes plus the key-values,
  // but not the id and size fields themselves: 10 bytes of key-values give a size of 70 and occupy
  // 78 bytes. Of the fixed part only the update time at offset 4 and the change number at offset
  // 36 are filled; the rest stays zero.
  FileWriter& record(std::uint32_t id, const Bytes& keyValues, std::uint32_t lastUpdated = 0,
                     std::uint32_t changeNumber = 0) {
    Bytes body(60, 0);
    std::memcpy(body.data() + 4, &lastUpdated, 4);
    std::memcpy(body.data() + 36, &changeNumber, 4);
    body.insert(body.end(), keyValues.begin(), keyValues.end());
    putU32(records, id);
    putU32(records, static_cast<std::uint32_t>(body.size()));
    records.insert(records.end(), body.begin(), body.end());
    return *this;
  }
  // Appends bytes without an id or size of their own, for end markers and broken records placed
  // between good ones.
  FileWriter& rawRecords(const Bytes& bytes) {
    records.insert(records.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // Works on a copy of the records, so the end marker never becomes part of them.
  Bytes build(bool endMarker = true) const {
    Bytes out;
    putU32(out, version == 41 ? AppInfoVDF::magic41 : AppInfoVDF::magic40);
    putU32(out, 1);
    Bytes body = records;
    if (endMarker) putU32(body, 0);
    if (version == 41) {
      // The table's offset counts from the start of the file: 4 bytes of magic, 4 of universe and
      // 8 of the offset itself come before the records. With no records and an end marker it is 16
      // + 4 = 20.
      putU64(out, 16 + body.size());
      out.insert(out.end(), body.begin(), body.end());
      putU32(out, static_cast<std::uint32_t>(table.size()));
      for (const std::string& key : table) putText(out, key);
    } else {
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  }

  int version;
  std::vector<std::string> table;
  Bytes records;
};

std::optional<AppInfoVDF> open(const Bytes& bytes) { return AppInfoVDF::from(SharedBytes(bytes)); }

class AppInfo : public ::testing::TestWithParam<int> {};

// The parameter is the file version, and it ends up in the test name as V40 or V41.
INSTANTIATE_TEST_SUITE_P(Versions, AppInfo, ::testing::Values(40, 41),
                         [](const auto& p) { return "V" + std::to_string(p.param); });

// Covers type codes 0 to 8 and 10. The edge values show how equal widths are told apart: type 7
// with all bits set must read as 18446744073709551615, not -1, and type 4 with FE FF FF FF must
// read as -2. In "wide" the emoji takes a surrogate pair, while the unpaired surrogate in "lone"
// has to become U+FFFD.
TEST_P(AppInfo, DecodesEveryValueType) {
  FileWriter file(GetParam());
  auto kv = file.kv();
  kv.open("appinfo")
      .int32("appid", 10)
      .open("common")
      .string("name", "Counter-Strike")
      .string("type", "Game")
      .string("oslist", "Windows, macos,,")
      .close()
      .int32("minus", -1)
      .float32("whole", 1.0f)
      .float32("tenth", 0.1f)
      .uint64("big", UINT64_MAX)
      .int64("negative", INT64_MIN)
      .wide("wide", u"Gr\u00FC\u00DFe \U0001F3AE")
      .wide("lone", u"a\xD800")
      .entry(4, "pointer")
      .raw({0xFE, 0xFF, 0xFF, 0xFF})
      .entry(6, "color")
      .raw({0x01, 0x00, 0x00, 0x00})
      .close()
      .close();
  file.record(10, kv.bytes, 1700000000, 4242);
  const auto vdf = open(file.build());
  ASSERT_TRUE(vdf);
  EXPECT_EQ(vdf->version, GetParam());
  EXPECT_EQ(vdf->universe, 1u);
  EXPECT_EQ(vdf->appIDs, std::vector<std::uint32_t>{10});
  // Version 40 carries its keys inline, so there is no table to load and the list stays empty.
  EXPECT_EQ(vdf->strings.size(), GetParam() == 41 ? file.table.size() : 0u);

  const auto app = vdf->app(10);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->id, 10u);
  EXPECT_EQ(app->changeNumber, 4242u);
  EXPECT_EQ(app->lastUpdated, Date::fromUnixSeconds(1700000000));
  EXPECT_EQ(app->name(), "Counter-Strike");
  EXPECT_EQ(app->type(), "Game");
  // The source text is "Windows, macos,,": names are trimmed and lowercased, and the empty pieces
  // are dropped.
  EXPECT_EQ(app->osList(), (std::vector<std::string>{"windows", "macos"}));
  // Expected text forms. A whole float keeps its decimal part, and 0.1f prints as the short "0.1"
  // rather than the digits of its exact binary value.
  const std::pair<const char*, const char*> values[] = {
      {"appid", "10"},
      {"minus", "-1"},
      {"whole", "1.0"},
      {"tenth", "0.1"},
      {"big", "18446744073709551615"},
      {"negative", "-9223372036854775808"},
      {"wide", "Gr\u00FC\u00DFe \U0001F3AE"},
      {"lone", "a\uFFFD"},
      {"pointer", "-2"},
      {"color", "1"},
  };
  for (const auto& [key, text] : values) {
    // The lookup starts inside "appinfo", not at the root: when the root holds that object, info
    // is its contents.
    const KV* found = app->info.lookup({key});
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->stringValue(), text) << key;
  }
  EXPECT_FALSE(vdf->app(11));
}

TEST_P(AppInfo, FirstOfRepeatedIDWinsAndEndMarkerStopsTheIndex) {
  FileWriter file(GetParam());
  // Builds a complete root that holds "common" directly. The three objects opened here use the
  // same two keys, so in version 41 they share table entries.
  const auto named = [&](const char* name) {
    auto kv = file.kv();
    kv.open("common").string("name", name).close().close();
    return kv.bytes;
  };
  file.record(7, named("first")).record(8, named("other")).record(7, named("second"));
  // The first zero is read as the id that ends the records. Record 9 behind it is well formed, so
  // its absence can only come from stopping there.
  Bytes after;
  putU32(after, 0);
  putU32(after, 0);
  file.rawRecords(after).record(9, named("after the end"));
  const auto vdf = open(file.build(false));
  ASSERT_TRUE(vdf);
  EXPECT_EQ(vdf->appIDs, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(vdf->app(7)->name(), "first");
  EXPECT_FALSE(vdf->app(9));
}

TEST_P(AppInfo, DamagedRecordEndsTheIndex) {
  struct Case {
    const char* name;
    std::uint32_t size;
  };
  // 59 is one byte less than the fixed part of a body, so it is refused although the bytes for it
  // are present. 1000 reaches past the end of the small file.
  for (const Case c : {Case{"TooSmall", 59}, Case{"PastTheEnd", 1000}}) {
    FileWriter file(GetParam());
    auto kv = file.kv();
    kv.close();
    file.record(1, kv.bytes);
    Bytes bad;
    putU32(bad, 2);
    putU32(bad, c.size);
    bad.resize(bad.size() + 59, 0);
    file.rawRecords(bad);
    // Intact, yet not expected in the index: with an unusable size there is no reliable place to
    // look for the next record.
    file.record(3, kv.bytes);
    const auto vdf = open(file.build());
    ASSERT_TRUE(vdf) << c.name;
    EXPECT_EQ(vdf->appIDs, std::vector<std::uint32_t>{1}) << c.name;
    ASSERT_TRUE(vdf->app(1)) << c.name;
    // A root with nothing but its end marker decodes to an empty object. That differs from having
    // no key-values at all, which leaves the app absent.
    EXPECT_EQ(vdf->app(1)->info, KV::object({})) << c.name;
  }
}

// Without the zero id the records simply end where their space does: at the end of the file in
// version 40, at the key table in version 41.
TEST_P(AppInfo, RecordWithoutEndMarkerFooterIsRead) {
  FileWriter file(GetParam());
  auto kv = file.kv();
  kv.close();
  file.record(5, kv.bytes);
  const auto vdf = open(file.build(false));
  ASSERT_TRUE(vdf);
  EXPECT_EQ(vdf->appIDs, std::vector<std::uint32_t>{5});
}

// Each case is one app's key-values; the app must not decode.
TEST_P(AppInfo, DamagedKeyValuesMakeOnlyThatAppAbsent) {
  const int version = GetParam();
  struct Case {
    const char* name;
    std::function<void(KVWriter&)> write;
  };
  // The damaged app is record 1, with record 2 directly behind it. The cut-off cases therefore
  // have more file bytes to run into, including zeros that could pass for a terminator, and
  // decoding has to stop at the record's own end. In "NestedNoEndMarker" the single close ends "a"
  // and leaves the root open.
  const Case cases[] = {
      {"Empty", [](KVWriter&) {}},
      {"Type9", [](KVWriter& kv) { kv.entry(9, "x").close(); }},
      {"Type12", [](KVWriter& kv) { kv.entry(12, "x").close(); }},
      {"NoEndMarker", [](KVWriter& kv) { kv.string("a", "b"); }},
      {"NestedNoEndMarker", [](KVWriter& kv) { kv.open("a").close(); }},
      {"WideWithoutTerminator", [](KVWriter& kv) { kv.wide("w", u"abc", false); }},
      {"StringRunsOut",
       [](KVWriter& kv) {
         kv.entry(1, "s").raw({'a', 'b'});
       }},
      {"Int32Cut",
       [](KVWriter& kv) {
         kv.entry(2, "i").raw({1, 2, 3});
       }},
      {"Int64Cut",
       [](KVWriter& kv) {
         kv.entry(10, "i").raw({1, 2, 3, 4, 5, 6, 7});
       }},
      {"TooDeep",
       [](KVWriter& kv) {
         // Objects and end markers balance here, 64 opened plus the root against 65 closed, so
         // depth alone makes this fail. One level less is accepted, as the next test shows.
         for (int i = 0; i < 64; ++i) kv.open("d");
         for (int i = 0; i < 65; ++i) kv.close();
       }},
  };
  for (const Case& c : cases) {
    FileWriter file(version);
    auto good = file.kv();
    good.string("fine", "yes").close();
    auto bad = file.kv();
    c.write(bad);
    // The index moves on by the record's size, so broken key-values in app 1 do not disturb app 2.
    file.record(1, bad.bytes).record(2, good.bytes);
    const auto vdf = open(file.build());
    ASSERT_TRUE(vdf) << c.name;
    EXPECT_FALSE(vdf->app(1)) << c.name;
    ASSERT_TRUE(vdf->app(2)) << c.name;
  }
}

TEST_P(AppInfo, SixtyThreeLevelsBelowTheRoot) {
  FileWriter file(GetParam());
  auto kv = file.kv();
  for (int i = 0; i < 63; ++i) kv.open("d");
  kv.string("leaf", "x");
  for (int i = 0; i < 64; ++i) kv.close();
  file.record(1, kv.bytes);
  const auto vdf = open(file.build());
  ASSERT_TRUE(vdf);
  const auto app = vdf->app(1);
  ASSERT_TRUE(app);
  const KV* node = &app->info;
  // Keys were written as "d"; looking up "D" also shows that lookups ignore case.
  for (int i = 0; i < 63; ++i) node = node->lookup({"D"});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->lookup({"leaf"})->stringValue(), "x");
}

TEST_P(AppInfo, RepeatedKeysAndRootWithoutAppinfo) {
  FileWriter file(GetParam());
  auto kv = file.kv();
  kv.string("name", "one").string("Name", "two").close();
  file.record(1, kv.bytes);
  const auto app = open(file.build())->app(1);
  ASSERT_TRUE(app);
  // Both spellings are kept, in file order, and without an "appinfo" object the root itself
  // becomes info.
  EXPECT_EQ(app->info, KV::object({{"name", KV::string("one")}, {"Name", KV::string("two")}}));
}

// Decoded texts view the file's bytes where they need no conversion; the app keeps those
// bytes alive after the opened file is gone. Malformed keys and values are converted.
TEST_P(AppInfo, AppOutlivesItsFileAndConvertsMalformedTexts) {
  FileWriter file(GetParam());
  auto kv = file.kv();
  kv.open("appinfo")
      .open("common")
      .string("name", "Caf\xC3\xA9")
      .string("bad", "a\xFFz")
      .string("k\xFF", "v")
      .int32("number", -7)
      .close()
      .close()
      .close();
  file.record(1, kv.bytes);
  // Declared outside the block so that it outlives both the opened file and the buffer.
  std::optional<AppInfoVDF::App> app;
  {
    Bytes bytes = file.build();
    const auto vdf = open(bytes);
    ASSERT_TRUE(vdf);
    app = vdf->app(1);
    // Overwrites the buffer, so a text still viewing it would no longer match below.
    std::fill(bytes.begin(), bytes.end(), 0);
  }
  ASSERT_TRUE(app);
  // Takes a copy of one subtree and then drops the app, which leaves this value alone to keep its
  // texts readable.
  const KV common = *app->info.lookup({"common"});
  app.reset();
  EXPECT_EQ(common.lookup({"name"})->stringValue(), "Caf\u00E9");
  EXPECT_EQ(common.lookup({"bad"})->stringValue(), "a\uFFFDz");
  EXPECT_EQ(common.lookup({"k\uFFFD"})->stringValue(), "v");
  EXPECT_EQ(common.lookup({"number"})->intValue(), -7);
}

// Entries need a non-empty string under "executable" to count as launches. Those that qualify keep
// their order and their own key.
TEST(AppInfoVDF, Launches) {
  FileWriter file(41);
  auto kv = file.kv();
  kv.open("appinfo").open("config").string("installdir", "Half-Life").open("launch");
  kv.open("0")
      .string("executable", "hl.exe")
      .string("arguments", "-game cstrike")
      .string("workingdir", "bin")
      .string("description", "Play")
      .string("type", "default")
      .open("config")
      .string("oslist", "windows,,MacOS ")
      .string("osarch", "64")
      .string("betakey", "beta")
      .string("OwnsDlc", "123")
      .string("realm", "Steamworld")
      .close()
      .close();
  kv.open("1").string("executable", "").close();    // skipped
  kv.open("2").open("executable").close().close();  // not a string
  // The differently cased key is still found, and a description that is an object counts as absent
  // without dropping the entry.
  kv.open("3").string("Executable", "tool.exe").open("description").close().close();
  // Closes "launch", "config", "appinfo" and the root, in that order.
  kv.close().close().close().close();
  file.record(70, kv.bytes);
  const auto app = open(file.build())->app(70);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->installDir(), "Half-Life");
  EXPECT_FALSE(app->name());
  EXPECT_TRUE(app->osList().empty());

  // The expected key is the name of the entry's object, so the survivors are "0" and "3" with no
  // renumbering. The operating systems, architecture, beta key, DLC and realm come from the
  // entry's nested "config".
  AppInfoVDF::Launch first;
  first.key = "0";
  first.executable = "hl.exe";
  first.arguments = "-game cstrike";
  first.workingDir = "bin";
  first.description = "Play";
  first.type = "default";
  first.osList = {"windows", "macos"};
  first.osArch = "64";
  first.betaKey = "beta";
  first.ownsDLC = "123";
  first.realm = "Steamworld";
  AppInfoVDF::Launch last;
  last.key = "3";
  last.executable = "tool.exe";
  EXPECT_EQ(app->launches(), (std::vector<AppInfoVDF::Launch>{first, last}));
}

// Splits at commas, trims spaces and tabs, lowercases, and drops what is then empty: ", ," yields
// three blank pieces and so an empty list.
TEST(AppInfoVDF, SplitOSList) {
  EXPECT_EQ(AppInfoVDF::splitOSList("windows,,MacOS "),
            (std::vector<std::string>{"windows", "macos"}));
  EXPECT_EQ(AppInfoVDF::splitOSList(" \tLinux\t"), std::vector<std::string>{"linux"});
  EXPECT_TRUE(AppInfoVDF::splitOSList(", ,").empty());
  EXPECT_TRUE(AppInfoVDF::splitOSList("").empty());
}

// A version 41 header alone, 16 bytes, with whatever table offset the caller wants to claim.
Bytes header41(std::int64_t tableOffset) {
  Bytes out;
  putU32(out, AppInfoVDF::magic41);
  putU32(out, 1);
  putU64(out, static_cast<std::uint64_t>(tableOffset));
  return out;
}

TEST(AppInfoVDF, HeaderAndKeyTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;
  };
  const auto withTable = [](std::int64_t offset, std::uint32_t count, std::string_view strings) {
    Bytes out = header41(offset);
    // Pads up to the claimed offset but never cuts into the header. For offset 15 the table is
    // still written at 16, so the header's claim points inside itself.
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(offset, 16)), 0);
    putU32(out, count);
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
  };
  // Each string takes at least its zero byte, so a count of 3 cannot fit in two bytes, while two
  // empty strings fit exactly. The views are given explicit lengths because their texts contain
  // zeros, where a plain literal would end early.
  const Case cases[] = {
      {"Empty", {}, false},
      {"MagicOnly", {0x28, 0x44, 0x56, 0x07}, false},
      {"Version40", {0x28, 0x44, 0x56, 0x07, 1, 0, 0, 0}, true},
      {"OtherMagic", {0x27, 0x44, 0x56, 0x07, 1, 0, 0, 0}, false},
      {"PackageInfo", {0x28, 0x55, 0x56, 0x06, 1, 0, 0, 0}, false},
      {"Version41NoOffset", {0x29, 0x44, 0x56, 0x07, 1, 0, 0, 0}, false},
      {"TableAt16", withTable(16, 2, std::string_view("a\0b\0", 4)), true},
      {"TableAt15", withTable(15, 0, ""), false},
      {"TableBeyondFile", header41(100), false},
      {"TableCountMissing", header41(16), false},
      {"MoreStringsThanBytes", withTable(16, 3, std::string_view("a\0", 2)), false},
      {"StringsFitExactly", withTable(16, 2, std::string_view("\0\0", 2)), true},
      {"UnterminatedString", withTable(16, 2, std::string_view("a\0bc", 4)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(open(c.bytes).has_value(), c.opens) << c.name;
  // Table strings get the same conversion as values: a lone FF byte is not valid UTF-8 and becomes
  // U+FFFD. The offset of 16 leaves no room for records, so the index is empty.
  const auto table = open(withTable(16, 2, std::string_view("a\0\xFF\0", 4)));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->strings, (std::vector<std::string>{"a", "\uFFFD"}));
  EXPECT_TRUE(table->appIDs.empty());
}

// The records end where the key table begins: one that runs into it, even by a byte and
// well within the file, is damaged and ends the index.
TEST(AppInfoVDF, ARecordThatRunsIntoTheKeyTableEndsTheIndex) {
  for (const std::uint32_t over : {0u, 1u, 2u}) {
    FileWriter file(41);
    auto kv = file.kv();
    kv.string("name", "One").close();
    file.record(1, kv.bytes);
    file.record(2, kv.bytes);
    // No end marker: record 2 lies right against the table, and its size reaches `over`
    // bytes into it.
    Bytes bytes = file.build(false);
    // Position of record 2's size field: the header, all of record 1, then record 2's id. The
    // key-values take 10 bytes here (type 1, index 4, "One" with its zero 4, end marker 1), which
    // gives 16 + 78 + 4 = 98.
    const std::size_t secondSize = 16 + (8 + 60 + kv.bytes.size()) + 4;
    // An overrun of 0 gives the true size, 70, and serves as the control case; 71 and 72 reach
    // into the table's count field.
    const std::uint32_t size = 60 + static_cast<std::uint32_t>(kv.bytes.size()) + over;
    std::memcpy(bytes.data() + secondSize, &size, 4);
    const auto vdf = open(bytes);
    ASSERT_TRUE(vdf) << over;
    EXPECT_EQ(vdf->appIDs, over == 0 ? (std::vector<std::uint32_t>{1, 2})
                                     : (std::vector<std::uint32_t>{1}))
        << over;
    ASSERT_TRUE(vdf->app(1)) << over;
  }
}

TEST(AppInfoVDF, KeyIndexOutOfRange) {
  // Index 1 is the first past the one-key table. The other two have the top bit set and would turn
  // negative if treated as signed 32-bit numbers.
  for (const std::uint32_t index : {0x80000000u, 0xFFFFFFFFu, 1u}) {
    FileWriter file(41);
    auto kv = file.kv();
    kv.string("only", "x");  // the table holds one key
    // Writes a string entry by hand, since string() would add its key to the table and always
    // yield a valid index. Value and end marker are well formed, so only the index can make the
    // app fail.
    kv.raw({1});
    putU32(kv.bytes, index);
    kv.raw({'v', 0, 8});
    file.record(1, kv.bytes);
    const auto vdf = open(file.build());
    ASSERT_TRUE(vdf);
    EXPECT_FALSE(vdf->app(1)) << index;
  }
}

// Goes through the path-based entry point; a path that does not exist gives an empty result.
TEST(AppInfoVDF, ReadFile) {
  testing::TempDir dir;
  FileWriter file(41);
  auto kv = file.kv();
  kv.close();
  file.record(3, kv.bytes);
  const Bytes bytes = file.build();
  testing::writeFile(dir / "appinfo.vdf",
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const auto vdf = AppInfoVDF::read(dir / "appinfo.vdf");
  ASSERT_TRUE(vdf);
  EXPECT_EQ(vdf->appIDs, std::vector<std::uint32_t>{3});
  EXPECT_FALSE(AppInfoVDF::read(dir / "missing.vdf"));
}

TEST(AppInfoVDF, SampleFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  // The sample files are optional, so their absence skips the test instead of failing it.
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const auto vdf = AppInfoVDF::read(*fixtures / "steam" / "mexus_appinfo_10.vdf");
  ASSERT_TRUE(vdf);
  EXPECT_EQ(vdf->version, 41);
  EXPECT_EQ(vdf->universe, 1u);
  EXPECT_EQ(vdf->strings.size(), 2429u);
  EXPECT_EQ(vdf->appIDs, (std::vector<std::uint32_t>{5, 7, 8, 70, 90, 205, 211, 215, 218, 219}));
  // The index lists ids without proving that their key-values decode, so each app is decoded here.
  for (const std::uint32_t id : vdf->appIDs) {
    const auto app = vdf->app(id);
    ASSERT_TRUE(app) << id;
    EXPECT_EQ(app->id, id);
    EXPECT_TRUE(app->info.lookup({"appid"})) << id;
  }
  const auto halfLife = vdf->app(70);
  EXPECT_EQ(halfLife->name(), "Half-Life");
  EXPECT_EQ(halfLife->type(), "game");
  EXPECT_EQ(halfLife->installDir(), "Half-Life");
  EXPECT_EQ(halfLife->osList(), (std::vector<std::string>{"windows", "macos", "linux"}));
  const auto launches = halfLife->launches();
  // Must hold before the elements below are accessed, hence an assertion that stops the test.
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].executable, "hl.exe");
  EXPECT_EQ(launches[1].executable, "hl.sh");

  // No other file of the folder (package cache, shortcuts, text files) is an app cache.
  for (const auto& entry : std::filesystem::directory_iterator(*fixtures / "steam")) {
    if (entry.path().filename() == "mexus_appinfo_10.vdf") continue;
    EXPECT_FALSE(AppInfoVDF::read(entry.path())) << entry.path();
  }
}

}  // namespace
}  // namespace ombrel
