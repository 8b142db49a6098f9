// A stand-in for the app that the unpack tests start and kill while it unpacks: it unpacks
// the archive its arguments name into a folder, with the data root the environment names.
#include <chrono>
#include <cstdio>
#include <exception>

#include "engine/engine_unpack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ARCHIVE INTO DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    ombrel::EngineUnpack::Outcome outcome =
        ombrel::EngineUnpack::unpack({.archive = argv[1],
                                      .into = argv[2],
                                      .directory = argv[3],
                                      .log = "engine-extract.log",
                                      .timeout = std::chrono::minutes(1),
                                      .label = "Unpacking the engine"});
    return outcome == ombrel::EngineUnpack::Outcome::unpacked ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 3;
  }
}
