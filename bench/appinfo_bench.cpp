// Steam's app cache: opening and indexing, and decoding every app, over a synthetic
// version-41 file of more than 100 MB written to a temporary folder at start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/appinfo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Emits the lowest byte first whatever the host's own byte order: 0x0A0B0C0D goes out as 0D 0C 0B
// 0A.
void putU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The low half goes first, so the eight bytes together are little-endian too. The first cast drops
// the upper 32 bits, which the second call then writes.
void putU64(Bytes& out, std::uint64_t value) {
  putU32(out, static_cast<std::uint32_t>(value));
  putU32(out, static_cast<std::uint32_t>(value >> 32));
}

// Binary key-values with keys from a shared table, as version 41 stores them.
class Writer {
 public:
  // The table is held by reference and outlives each writer: writeSample passes the same one for
  // every app, so a key keeps one index across the whole file.
  explicit Writer(std::map<std::string, std::uint32_t>& table) : table_(table) {}

  // Every open needs its own close, which writes a lone end byte with no key. Nothing here checks
  // the balance, so writeApp has to keep it by hand.
  void open(const std::string& key) { entry(0, key); }
  void close() { bytes.push_back(8); }
  // The value carries no length. The zero byte marks its end, so the value must not contain one
  // itself.
  void text(const std::string& key, const std::string& value) {
    entry(1, key);
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
  }
  void number(const std::string& key, std::int32_t value) {
    entry(2, key);
    putU32(bytes, static_cast<std::uint32_t>(value));
  }
  void big(const std::string& key, std::uint64_t value) {
    entry(7, key);
    putU64(bytes, value);
  }

  Bytes bytes;

 private:
  void entry(std::uint8_t type, const std::string& key) {
    bytes.push_back(type);
    // The size is taken before the insertion, so a new key gets the next free index, and emplace
    // leaves a known key's entry as it was. With an empty table "appinfo" gets 0 and "appid" 1,
    // and a second "appinfo" gets 0 again. The indexes therefore run without gaps, which
    // writeSample relies on when it lays out the key list.
    const auto [slot, added] = table_.emplace(key, static_cast<std::uint32_t>(table_.size()));
    putU32(bytes, slot->second);
  }
  std::map<std::string, std::uint32_t>& table_;
};

std::string hex(std::mt19937& random, int digits) {
  static const char* alphabet = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < digits; ++i) out.push_back(alphabet[random() % 16]);
  return out;
}

// One app shaped like a real record: common facts, languages, categories, launch entries
// and depots with their manifests.
void writeApp(Writer& w, std::uint32_t id, std::mt19937& random) {
  w.open("appinfo");
  w.number("appid", static_cast<std::int32_t>(id));
  w.open("common");
  w.text("name", "Synthetic Game " + std::to_string(id) + ": The Sequel");
  w.text("type", random() % 4 ? "Game" : "DLC");
  w.text("oslist", random() % 2 ? "windows,macos,linux" : "windows");
  w.text("osarch", "64");
  w.text("icon", hex(random, 40));
  w.text("logo", hex(random, 40));
  w.text("logo_small", hex(random, 40) + "_thumb");
  w.text("clienticon", hex(random, 40));
  w.text("clienttga", hex(random, 40));
  w.number("metacritic_score", static_cast<std::int32_t>(random() % 100));
  w.text("metacritic_url", "pc/syntheticgame" + std::to_string(id));
  w.text("controller_support", "full");
  w.big("steam_release_date", 1300000000 + random() % 400000000);
  w.open("languages");
  for (const char* language : {"english", "german", "french", "italian", "spanish", "schinese",
                               "japanese", "koreana", "russian", "polish"}) {
    w.text(language, "1");
  }
  w.close();
  w.open("category");
  // Eight draws from 60 names can repeat, so an app may carry the same category key twice.
  for (int i = 0; i < 8; ++i) w.text("category_" + std::to_string(random() % 60), "1");
  w.close();
  w.open("associations");
  for (int i = 0; i < 3; ++i) {
    w.open(std::to_string(i));
    w.text("type", i == 0 ? "developer" : "publisher");
    w.text("name", "Studio " + std::to_string(random() % 5000));
    w.close();
  }
  w.close();
  w.open("store_tags");
  for (int i = 0; i < 15; ++i)
    w.number(std::to_string(i), static_cast<std::int32_t>(random() % 30000));
  w.close();
  w.close();  // common

  w.open("extended");
  w.text("developer", "Studio " + std::to_string(random() % 5000));
  w.text("homepage", "https://example.com/games/" + std::to_string(id));
  w.text("gamedir", "synthetic" + std::to_string(id));
  w.close();

  w.open("config");
  w.text("installdir", "Synthetic Game " + std::to_string(id));
  w.open("launch");
  for (int i = 0; i < 3; ++i) {
    w.open(std::to_string(i));
    w.text("executable", i == 2 ? "Synthetic.app" : "bin/win64/game" + std::to_string(i) + ".exe");
    w.text("arguments", "-launcher -skipintro -language english");
    w.text("type", i == 0 ? "default" : "option1");
    w.text("description", "Play Synthetic Game");
    w.open("config");
    w.text("oslist", i == 2 ? "macos" : "windows");
    w.text("osarch", "64");
    w.close();
    w.close();
  }
  w.close();  // launch
  w.close();  // config

  w.open("depots");
  for (int i = 0; i < 6; ++i) {
    // Depot numbers run from id + 1 to id + 6. The next app's id is at least 10 higher, so the
    // depots of different apps never share a number.
    w.open(std::to_string(id + 1 + static_cast<std::uint32_t>(i)));
    w.open("config");
    w.text("oslist", i % 2 ? "macos" : "windows");
    w.close();
    w.open("manifests");
    w.open("public");
    w.text("gid", std::to_string(random()) + std::to_string(random()));
    w.text("size", std::to_string(random() % 20000000000ULL));
    w.text("download", std::to_string(random() % 10000000000ULL));
    w.close();
    w.close();
    w.close();
  }
  w.open("branches");
  for (const char* branch : {"public", "beta", "previous"}) {
    w.open(branch);
    w.text("buildid", std::to_string(random() % 20000000));
    w.text("timeupdated", std::to_string(1600000000 + random() % 100000000));
    w.close();
  }
  w.close();  // branches
  w.close();  // depots
  w.close();  // appinfo
  // This close has no open of its own: it ends the unnamed top level that holds "appinfo".
  w.close();  // root
}

// The records are built first because the key table is complete only after the last app, and the
// header needs their total size to say where that table starts.
std::filesystem::path writeSample(std::size_t targetBytes) {
  // The fixed seed gives the same apps on every run, which keeps timings comparable.
  std::mt19937 random(7);
  std::map<std::string, std::uint32_t> table;
  Bytes records;
  records.reserve(targetBytes + (1 << 20));
  std::uint32_t id = 10;
  // The size is tested between apps, so the last record is written whole and may pass the target.
  // The extra 1 MiB reserved above leaves room for that.
  while (records.size() < targetBytes) {
    id += 10 + random() % 20;
    Writer w(table);
    writeApp(w, id, random);
    // The 60 bytes ahead of the key-values stay zero apart from the stamp at offset 4. They count
    // towards the size written after the id.
    Bytes body(60, 0);
    const std::uint32_t stamp = 1700000000 + random() % 1000000;
    std::memcpy(body.data() + 4, &stamp, 4);
    body.insert(body.end(), w.bytes.begin(), w.bytes.end());
    putU32(records, id);
    putU32(records, static_cast<std::uint32_t>(body.size()));
    records.insert(records.end(), body.begin(), body.end());
  }
  // An id of zero ends the list. No app can have it, as the first id is at least 20.
  putU32(records, 0);

  std::vector<std::string> keys(table.size());
  // The map iterates in alphabetical order, but the file needs the keys in index order, so each
  // one is put in the slot its index names.
  for (const auto& [key, index] : table) keys[index] = key;
  Bytes file;
  putU32(file, ombrel::AppInfoVDF::magic41);
  putU32(file, 1);
  // The offset of the key table from the start of the file: 4 + 4 + 8 header bytes, then the
  // records. With 100 bytes of records the table's count would sit at 116.
  putU64(file, 16 + records.size());
  file.insert(file.end(), records.begin(), records.end());
  putU32(file, static_cast<std::uint32_t>(keys.size()));
  for (const std::string& key : keys) {
    file.insert(file.end(), key.begin(), key.end());
    file.push_back(0);
  }

  std::string folder = (std::filesystem::temp_directory_path() / "ombrel-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so folder holds the real name afterwards.
  if (mkdtemp(folder.data()) == nullptr) return {};
  const auto path = std::filesystem::path(folder) / "appinfo.vdf";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

// The file lives for the whole run and is removed at exit.
struct Sample {
  // Members are initialised in the order they are declared, and both size and opened need the
  // finished file, so path must stay first.
  std::filesystem::path path = writeSample(110 << 20);
  std::uintmax_t size = std::filesystem::file_size(path);
  ombrel::AppInfoVDF opened = *ombrel::AppInfoVDF::read(path);
  ~Sample() {
    std::error_code ignored;
    // Removes the temporary folder along with the file. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    std::filesystem::remove_all(path.parent_path(), ignored);
  }
};

// The sample is built on the first call and shared by all the benchmarks. Each one calls this
// before its timed loop, so generating the file is never measured.
const Sample& sample() {
  static const Sample made;
  return made;
}

void AppInfoReadAndIndex(benchmark::State& state) {
  const Sample& file = sample();
  for (auto _ : state) {
    auto opened = ombrel::AppInfoVDF::read(file.path);
    if (!opened) state.SkipWithError("the generated file did not open");
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(AppInfoReadAndIndex)->Unit(benchmark::kMillisecond);

void AppInfoIndexInMemory(benchmark::State& state) {
  const Sample& file = sample();
  for (auto _ : state) {
    // Starts from the bytes the sample already holds, which leaves opening the file by its path
    // out of the time.
    auto opened = ombrel::AppInfoVDF::from(file.opened.reader.data);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
  state.counters["apps"] = static_cast<double>(file.opened.appIDs.size());
}
BENCHMARK(AppInfoIndexInMemory)->Unit(benchmark::kMillisecond);

void AppInfoDecodeEveryApp(benchmark::State& state) {
  const Sample& file = sample();
  for (auto _ : state) {
    std::size_t decoded = 0;
    for (const std::uint32_t id : file.opened.appIDs) {
      // Each app is destroyed at the end of its pass, so freeing its tree is part of the time
      // here.
      auto app = file.opened.app(id);
      decoded += app.has_value();
      benchmark::DoNotOptimize(app);
    }
    if (decoded != file.opened.appIDs.size()) state.SkipWithError("an app did not decode");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(AppInfoDecodeEveryApp)->Unit(benchmark::kMillisecond);

// The same without the cost of freeing the trees: they are kept in batches and freed with
// the clock stopped.
void AppInfoDecodeEveryAppWithoutFreeing(benchmark::State& state) {
  const Sample& file = sample();
  std::vector<ombrel::AppInfoVDF::App> batch;
  // Clearing a vector keeps its capacity, so after this reserve the batch never reallocates inside
  // the timed part.
  batch.reserve(1024);
  for (auto _ : state) {
    for (const std::uint32_t id : file.opened.appIDs) {
      auto app = file.opened.app(id);
      if (!app) state.SkipWithError("an app did not decode");
      batch.push_back(std::move(*app));
      if (batch.size() == batch.capacity()) {
        // Stopping and starting the clock has a cost of its own, so it is done once per full batch
        // and not once per app.
        state.PauseTiming();
        batch.clear();
        state.ResumeTiming();
      }
    }
    // Frees what is left of the last, partly filled batch, so the next iteration starts empty.
    // With a capacity of 1024 and 2,500 apps, the loop frees two full batches and 452 apps remain
    // for this step.
    state.PauseTiming();
    batch.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(AppInfoDecodeEveryAppWithoutFreeing)->Unit(benchmark::kMillisecond);

}  // namespace
