// ombrel-inspect for schema-less protobuf files such as Battle.net's product database: the
// texts found in nested messages with their field paths. Almost any bytes split as protobuf,
// so this reader is asked last and only for ".db" files or with the --protobuf flag.
#include <algorithm>

#include "base/whole_file.h"
#include "formats/protobuf.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

std::optional<nlohmann::json> readProtobuf(const std::filesystem::path& path,
                                           const Options& options) {
  const bool asked =
      std::find(options.flags.begin(), options.flags.end(), "--protobuf") != options.flags.end();
  if (!asked && path.extension() != ".db") return std::nullopt;
  const auto bytes = readWholeFile(path, 64 * 1024 * 1024);
  if (!bytes) return std::nullopt;
  const auto fields = ProtobufScan::fields(*bytes);
  if (!fields) return std::nullopt;
  nlohmann::json texts = nlohmann::json::array();
  for (const ProtobufScan::Text& text : ProtobufScan::texts(*bytes, 8)) {
    texts.push_back({{"path", text.path}, {"text", text.text}});
  }
  return nlohmann::json{{"topLevelFields", fields->size()}, {"texts", texts}};
}

const bool registered = registerFormat({"protobuf", -100, readProtobuf});

}  // namespace

}  // namespace ombrel::readout
