// The code-signature check of an engine from the signed feed: every Mach-O file and every
// app bundle in the engine folder must carry a valid signature made by the app's maker.
// The first one that fails stops the walk and fails the check. The engine inside the app's
// own archive is not checked here.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace ombrel {

class CodeSignature;

namespace EngineCodeCheck {

// The maker's developer team, whose leaf certificate must sign every engine program.
inline constexpr std::string_view teamIdentifier = "OMBRELTEAM";

// The first four bytes of Mach-O files and universal binaries, 32- and 64-bit, in both
// byte orders, as lower-case hexadecimal.
inline constexpr std::array<std::string_view, 8> machOSignatures = {
    "cffaedfe", "cefaedfe", "cafebabe", "bebafeca", "cafebabf", "bfbafeca", "feedface", "feedfacf"};

// anchor apple generic and certificate leaf[subject.OU] = "<team>"
std::string requirement(std::string_view team);

// Throws FeedFailureError (invalid) on every failure: an empty team, a requirement that
// doesn't compile, a folder that can't be walked, or code that doesn't validate. Never
// changes a file. Links are skipped, neither followed nor checked. The held folder is walked
// through its handle, and the signatures are asked about each item by its path within the
// engine.
void verify(const FileHandle& engine);
void verify(const FileHandle& engine, CodeSignature& signatures, std::string_view team);
void verify(const std::filesystem::path& engine, CodeSignature& signatures, std::string_view team);

// A check of a held engine folder that throws to refuse it.
using Check = std::function<void(const FileHandle& engine)>;
// verify() with the shared code-signature service and the maker's team.
Check defaultCheck();

}  // namespace EngineCodeCheck
}  // namespace ombrel
