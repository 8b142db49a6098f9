// The zip writer of backups. Save files are read straight from the bottle and deflated on
// several workers, and the archive is written in entry order by the caller's thread, so a
// backup runs at the disk's pace rather than one core's. Every member carries Zip64 sizes and
// the whole archive a Zip64 end record: one layout for every archive, whatever its size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

#include "saves/save_archive.h"
#include "saves/save_way.h"

namespace ombrel {

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t stored = 0;
constexpr std::uint16_t deflated = 8;
constexpr std::uint16_t zip64Version = 45;
// Only the flag for UTF-8 names is ever set. The one for sizes after the data isn't, so each local
// header must end up with the real sizes and checksum, which is why streamBig goes back to patch
// its own.
constexpr std::uint16_t utf8Names = 0x0800;
// All ones in a 32-bit size or offset sends a reader to the Zip64 field for the real value.
constexpr std::uint32_t unknown32 = 0xFFFFFFFFu;
// Bytes read ahead of the writer at most, beyond the one it waits for.
constexpr std::int64_t readAheadBudget = 96 * 1024 * 1024;
constexpr std::size_t outputChunk = 4 * 1024 * 1024;

std::error_code lastError() { return {errno, std::generic_category()}; }

// Lowest byte first, as zip wants: 0x1234 is written as 34 12. Higher bits are dropped, so callers
// cap or split larger values.
void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = (1 << 5) | 1;  // 1 January 1980
};

// Packs local time into two 16-bit fields, with seconds halved. 2026-03-01 18:04:05 gives time
// 18<<11 | 4<<5 | 2 = 36994 and date 46<<9 | 3<<5 | 1 = 23649. Years before 1980 fall back to the
// default, and those after 2107 are held at 127, the most seven bits can hold.
DosTime dosTime(std::time_t seconds) {
  std::tm fields{};
  if (localtime_r(&seconds, &fields) == nullptr || fields.tm_year < 80) return {};
  return DosTime{
      .time = static_cast<std::uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5) |
                                         (fields.tm_sec / 2)),
      .date = static_cast<std::uint16_t>((std::min(fields.tm_year - 80, 127) << 9) |
                                         ((fields.tm_mon + 1) << 5) | fields.tm_mday)};
}

// Drops the fraction and holds the result between 0 and the largest signed 32-bit value, because
// readers may take the timestamp field as signed.
std::uint32_t unixTime(double seconds) {
  if (seconds <= 0) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::uint32_t>(seconds);
}

// The extended timestamp field: the modification time in UTC seconds, which the DOS time in
// the header can't hold exactly.
void putTimestamp(std::string& out, std::uint32_t seconds) {
  put16(out, 0x5455);
  // Five bytes follow: a flag saying that only the modification time is present, and the time
  // itself. With the four bytes of id and length the field takes nine, a number both headers count
  // on.
  put16(out, 5);
  out.push_back(1);
  put32(out, seconds);
}

// What a worker made of one entry.
struct Packed {
  std::string bytes{};
  std::uint32_t crc = 0;
  // The size before deflating; the size in the archive is that of `bytes`. A folder keeps all the
  // defaults.
  std::uint64_t size = 0;
  std::uint16_t method = stored;
  FileHandle big{};  // a file too big to hold whole: the writer streams it
  std::error_code error{};
  // Set under the Workers mutex once the other fields are final; take waits for it.
  bool ready = false;
};

std::error_code readAll(int fd, std::string& into) {
  std::size_t done = 0;
  while (true) {
    // Keeps at least 65,536 bytes free before each read and reads until the end, so the result
    // doesn't depend on a size learnt earlier. For 100,000 bytes the buffer can grow from 65,536
    // to 131,072 to 262,144 before it is cut to length.
    if (into.size() - done < 65'536) into.resize(std::max<std::size_t>(into.size() * 2, 65'536));
    const ssize_t got = ::read(fd, into.data() + done, into.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return lastError();
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  into.resize(done);
  return {};
}

// Deflates whole; keeps the bytes as they are when deflating gains too little to be worth it.
void compress(const std::string& plain, Packed& packed) {
  packed.size = plain.size();
  // The checksum covers the plain bytes, whichever method is chosen below.
  packed.crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
  if (plain.size() >= 64) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib's header and trailer, as zip
    // members need. Level 1 prefers speed over size.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
      // With deflateBound's room, the single Z_FINISH call below can complete the stream. Should
      // setup or deflating fail, the entry is simply stored.
      std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
      stream.avail_in = static_cast<uInt>(plain.size());
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      const int status = deflate(&stream, Z_FINISH);
      const std::size_t made = stream.total_out;
      deflateEnd(&stream);
      // The saving must exceed one part in 32: 3,200 bytes have to shrink below 3,100, or they are
      // stored.
      if (status == Z_STREAM_END && made < plain.size() - plain.size() / 32) {
        out.resize(made);
        packed.bytes = std::move(out);
        packed.method = deflated;
        return;
      }
    }
  }
  packed.bytes = plain;
  packed.method = stored;
}

void packOne(const SaveZipEntry& entry, const SaveFileOpener& open, Packed& packed) {
  if (entry.text) {
    compress(*entry.text, packed);
    return;
  }
  if (entry.name.ends_with('/')) return;
  std::error_code error{};
  FileHandle file = open(entry, error);
  if (!file) {
    packed.error = error ? error : std::make_error_code(std::errc::io_error);
    return;
  }
  struct stat facts {};
  if (fstat(file.fd(), &facts) != 0) {
    packed.error = lastError();
    return;
  }
  // The open handle is passed on instead of the path, so the writer later streams the very file
  // that was opened here. Its `bytes` stay empty and cost nothing of the read-ahead budget.
  if (facts.st_size > SaveZipFormat::wholeFileLimit) {
    packed.big = std::move(file);
    return;
  }
  std::string plain;
  plain.reserve(static_cast<std::size_t>(facts.st_size) + 1);
  if (const auto failed = readAll(file.fd(), plain)) {
    packed.error = failed;
    return;
  }
  compress(plain, packed);
}

// Gathers output into large writes and knows the archive position of the next byte. Failures are
// thrown, so callers need no checks of their own.
class Writer {
 public:
  Writer(FileHandle file, fs::path path, SaveFileSync sync)
      : file_(std::move(file)), path_(std::move(path)), sync_(std::move(sync)) {}

  // Bytes already flushed plus those still waiting. Headers and the directory take their offsets
  // from this, so it has to be read before the part in question is added.
  std::uint64_t offset() const { return offset_ + buffer_.size(); }

  void add(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= outputChunk) flush();
  }

  void flush() {
    if (!buffer_.empty() && !file_.write(buffer_)) fail();
    offset_ += buffer_.size();
    buffer_.clear();
  }

  void patch(std::uint64_t at, const std::string& bytes) {
    // The bytes to change may still be in the buffer, so they must reach the file first. pwrite
    // leaves the file position alone, and later output carries on at the end.
    flush();
    if (::pwrite(file_.fd(), bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(bytes.size())) {
      fail();
    }
  }

  // The archive is whole on the disk before it is renamed into place: a power cut after the
  // backup is reported made never leaves an empty one.
  void finish() {
    flush();
    if (const std::error_code error = sync_(file_.fd())) {
      throw fs::filesystem_error("sync", path_, error);
    }
  }

  [[noreturn]] void fail() const {
    throw fs::filesystem_error("write", path_, errno != 0 ? lastError() : std::make_error_code(std::errc::io_error));
  }

 private:
  FileHandle file_;
  fs::path path_;
  SaveFileSync sync_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
};

// What one member's two headers share: the local one before its data and the one in the directory
// at the end. `offset` is where the local header starts.
struct Central {
  std::string name;
  std::uint16_t method;
  DosTime time;
  std::uint32_t mtime;
  std::uint32_t crc;
  std::uint64_t compressed;
  std::uint64_t size;
  std::uint64_t offset;
  bool folder;
};

// A file's local header: sizes in the Zip64 field that follows the name.
std::string localHeader(const Central& member) {
  // The fixed part is 30 bytes, with the checksum at byte 14, followed by the name and the extra
  // fields: 20 bytes of Zip64 and 9 of timestamp make 29. streamBig patches by these positions, so
  // a change in order or length here must be made there too.
  std::string out;
  put32(out, 0x04034b50);
  put16(out, member.folder ? 20 : zip64Version);
  put16(out, utf8Names);
  put16(out, member.method);
  put16(out, member.time.time);
  put16(out, member.time.date);
  put32(out, member.crc);
  put32(out, member.folder ? 0 : unknown32);
  put32(out, member.folder ? 0 : unknown32);
  put16(out, static_cast<std::uint32_t>(member.name.size()));
  put16(out, member.folder ? 9 : 29);
  out += member.name;
  if (!member.folder) {
    put16(out, 0x0001);
    put16(out, 16);
    // Zip64 fixes the order: the plain size first, then the compressed one.
    put64(out, member.size);
    put64(out, member.compressed);
  }
  putTimestamp(out, member.mtime);
  return out;
}

std::string centralDirectory(const std::vector<Central>& members) {
  std::string out;
  for (const auto& member : members) {
    put32(out, 0x02014b50);
    put16(out, (3 << 8) | zip64Version);  // made on Unix, so the modes below count
    put16(out, member.folder ? 20 : zip64Version);
    put16(out, utf8Names);
    put16(out, member.method);
    put16(out, member.time.time);
    put16(out, member.time.date);
    put32(out, member.crc);
    put32(out, unknown32);
    put32(out, unknown32);
    put16(out, static_cast<std::uint32_t>(member.name.size()));
    // Each Zip64 field has a 4-byte head and three 8-byte values (size, compressed size, offset),
    // then comes the 9-byte timestamp: 37 in all. Unlike the local header, folders carry it here
    // too.
    put16(out, 4 + 24 + 9);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    // The upper half holds the Unix type and mode, 0755 for folders and 0644 for files; 0x10 is
    // the DOS folder flag.
    put32(out, member.folder ? ((040755u << 16) | 0x10) : (0100644u << 16));
    put32(out, unknown32);
    out += member.name;
    put16(out, 0x0001);
    put16(out, 24);
    put64(out, member.size);
    put64(out, member.compressed);
    put64(out, member.offset);
    putTimestamp(out, member.mtime);
  }
  return out;
}

std::string endRecords(std::uint64_t count, std::uint64_t directoryAt, std::uint64_t directorySize) {
  std::string out;
  const std::uint64_t recordAt = directoryAt + directorySize;
  put32(out, 0x06064b50);
  // The length of what follows in this record: 2 + 2 + 4 + 4 + four times 8 = 44.
  put64(out, 44);
  put16(out, (3 << 8) | zip64Version);
  put16(out, zip64Version);
  put32(out, 0);
  put32(out, 0);
  put64(out, count);
  put64(out, count);
  put64(out, directorySize);
  put64(out, directoryAt);
  // The locator tells readers where the Zip64 record starts, which is right behind the directory.
  put32(out, 0x07064b50);
  put32(out, 0);
  put64(out, recordAt);
  put32(out, 1);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The classic record is capped, not cut: 70,000 members are written as 0xFFFF, which points
  // readers to the Zip64 count, where the low 16 bits would claim 4,464.
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put16(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directorySize, unknown32)));
  put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(directoryAt, unknown32)));
  put16(out, 0);
  return out;
}

// Streams a file too big to hold whole, then writes its sizes and checksum into its header.
void streamBig(Writer& writer, Central& member, int fd, const fs::path& source) {
  // Taken before the header is added, since the patches at the end are counted from here. The
  // header goes out with zeros where the checksum and sizes belong.
  const std::uint64_t headerAt = writer.offset();
  member.method = deflated;
  member.crc = 0;
  member.size = 0;
  member.compressed = 0;
  writer.add(localHeader(member));
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  std::string in(1 << 20, '\0'), out(1 << 20, '\0');
  uLong crc = crc32_z(0, nullptr, 0);
  bool done = false;
  try {
    while (!done) {
      ssize_t got = ::read(fd, in.data(), in.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw SaveZipReadError(lastError(), source.string());
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<std::size_t>(got));
      member.size += static_cast<std::uint64_t>(got);
      stream.next_in = reinterpret_cast<Bytef*>(in.data());
      stream.avail_in = static_cast<uInt>(got);
      // An empty read means the end of the file, and only then is deflate told to finish. The
      // outer loop runs until it reports the end of the stream.
      const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream, flush);
        // Z_BUF_ERROR is no failure here: it only means that an extra round, made because the
        // output was exactly full, had nothing left to do.
        if (status == Z_STREAM_ERROR) throw std::bad_alloc();
        const std::size_t made = out.size() - stream.avail_out;
        writer.add(std::string_view(out.data(), made));
        member.compressed += made;
        if (status == Z_STREAM_END) done = true;
      } while (stream.avail_out == 0);
    }
  } catch (...) {
    deflateEnd(&stream);
    throw;
  }
  deflateEnd(&stream);
  member.crc = static_cast<std::uint32_t>(crc);
  std::string fields;
  put32(fields, member.crc);
  // Skips the signature and five 16-bit fields: 4 + 10 = 14.
  writer.patch(headerAt + 14, fields);
  fields.clear();
  put64(fields, member.size);
  put64(fields, member.compressed);
  // Skips the fixed 30 bytes, the name, and the id and length of the Zip64 field. `member` keeps
  // the same numbers for the directory.
  writer.patch(headerAt + 30 + member.name.size() + 4, fields);
}

// The workers of one pack, joined when it ends however it ends.
class Workers {
 public:
  Workers(const SaveZipPlan& plan, std::vector<Packed>& packed) : plan_(plan), packed_(packed) {
    // hardware_concurrency may return 0, hence the floor of two, which leaves at least one worker.
    // Four cores give 3 workers and sixteen give 8, but never more than there are entries.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>({cores - 1, 8, plan.entries.size()});
    for (std::size_t n = 0; n < count; ++n) threads_.emplace_back([this] { run(); });
  }
  ~Workers() {
    {
      // Set under the mutex, so a worker about to wait can't miss it. The lock is released before
      // joining because workers need it to leave; each finishes the entry it is on first.
      std::scoped_lock held(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Waits for entry `index`, hands it over and lets the workers read further ahead.
  Packed take(std::size_t index) {
    std::unique_lock held(mutex_);
    if (threads_.empty()) {
      held.unlock();
      packOne(plan_.entries[index], plan_.open, packed_[index]);
      return std::move(packed_[index]);
    }
    // Announces the awaited entry before waiting, so a worker held back by the budget may take it
    // after all.
    writing_ = index;
    wake_.notify_all();
    ready_.wait(held, [&] { return packed_[index].ready; });
    Packed taken = std::move(packed_[index]);
    ahead_ -= static_cast<std::int64_t>(taken.bytes.size());
    writing_ = index + 1;
    wake_.notify_all();
    return taken;
  }

 private:
  void run() {
    std::unique_lock held(mutex_);
    while (true) {
      // The entry the writer waits for is always taken, so the budget can never stall it.
      wake_.wait(held, [&] {
        // With the budget spent, next_ at 12 and writing_ at 10, workers sleep; they go on when
        // take frees enough bytes or when the writer itself arrives at 12.
        return stopping_ || next_ >= packed_.size() ||
               (ahead_ < readAheadBudget || next_ <= writing_);
      });
      if (stopping_ || next_ >= packed_.size()) return;
      // Claimed under the lock, so each entry goes to one worker. The slow packing then runs
      // unlocked, which means the plan's opener can be called from several threads at once.
      const std::size_t index = next_++;
      held.unlock();
      Packed made;
      try {
        packOne(plan_.entries[index], plan_.open, made);
      } catch (const std::bad_alloc&) {
        // An exception leaving a thread would end the program, so it becomes the entry's error,
        // which pack throws on the caller's thread.
        made = Packed{.error = std::make_error_code(std::errc::not_enough_memory)};
      }
      held.lock();
      ahead_ += static_cast<std::int64_t>(made.bytes.size());
      made.ready = true;
      packed_[index] = std::move(made);
      ready_.notify_all();
    }
  }

  // Both are references: the plan and the vector must outlive the workers, and the vector must not
  // be resized while they run.
  const SaveZipPlan& plan_;
  std::vector<Packed>& packed_;
  std::mutex mutex_;
  std::condition_variable wake_, ready_;
  std::size_t next_ = 0;
  std::size_t writing_ = 0;
  std::int64_t ahead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

FileHandle SaveZipFormat::openSaveFile(const SaveZipEntry& entry, std::error_code& error) {
  // Within a held folder, no component of the path may be a link; for a bare path, O_NOFOLLOW
  // guards only the last one. O_NONBLOCK keeps the open from hanging on a pipe without a writer,
  // which the type check below then refuses.
  FileHandle file = entry.within
                        ? SaveWay::openFileBeneath(*entry.within, entry.source.string(),
                                                   O_RDONLY | O_NONBLOCK)
                        : FileHandle(::open(entry.source.c_str(),
                                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    error = lastError();
    return {};
  }
  struct stat facts {};
  if (fstat(file.fd(), &facts) != 0) {
    error = lastError();
    return {};
  }
  if (!S_ISREG(facts.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  // A second hard link means the same content also has a name somewhere else, which no check of
  // the path could show.
  if (facts.st_nlink > 1) {
    error = std::make_error_code(std::errc::too_many_links);
    return {};
  }
  return file;
}

std::error_code syncFile(int fd) {
  if (::fsync(fd) != 0) return lastError();
  return {};
}

void SaveZipFormat::pack(const SaveZipPlan& plan, const fs::path& archive) {
  // by-path: a folder the player chose
  FileHandle file(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) throw fs::filesystem_error("create", archive, lastError());
  Writer writer(std::move(file), archive, plan.sync ? plan.sync : SaveFileSync(syncFile));
  const SaveFileOpener open = plan.open ? plan.open : SaveFileOpener(openSaveFile);
  const SaveZipPlan withOpener{.entries = plan.entries, .open = open};
  std::vector<Packed> packed(plan.entries.size());
  std::vector<Central> members;
  members.reserve(plan.entries.size());
  {
    // The inner block joins the workers before the directory is written, and also when an entry
    // throws.
    Workers workers(withOpener, packed);
    for (std::size_t index = 0; index < plan.entries.size(); ++index) {
      const SaveZipEntry& entry = plan.entries[index];
      Packed made = workers.take(index);
      // Errors surface in entry order, whichever worker failed first.
      if (made.error) throw SaveZipReadError(made.error, entry.source.string());
      // The checksum and sizes of a big file are still zero here, and its method is only the
      // default; streamBig fills them in.
      Central member{.name = entry.name,
                     .method = made.method,
                     .time = dosTime(static_cast<std::time_t>(unixTime(entry.modified))),
                     .mtime = unixTime(entry.modified),
                     .crc = made.crc,
                     .compressed = made.bytes.size(),
                     .size = made.size,
                     .offset = writer.offset(),
                     .folder = entry.name.ends_with('/')};
      if (made.big) {
        streamBig(writer, member, made.big.fd(), entry.source);
      } else {
        writer.add(localHeader(member));
        writer.add(made.bytes);
      }
      members.push_back(std::move(member));
    }
  }
  // Read before the directory is added, as the end records need the place where it starts.
  const std::uint64_t directoryAt = writer.offset();
  const std::string directory = centralDirectory(members);
  writer.add(directory);
  writer.add(endRecords(members.size(), directoryAt, directory.size()));
  writer.finish();
}

}  // namespace ombrel
