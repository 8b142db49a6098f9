/*
 * Builds a fixed table of redistributables and decides which one, if any, to offer for libraries
 * reported missing. catalogue() fills the table once, behind all(); offer() finds the entry that
 * owns a reported name and asks isOffered(), which runs problems() over the entry and its
 * installers before it demands a digest from each. Unset build settings pass through the builders
 * as a missing host or digest and are stopped by those checks. isPresent() and isInstalled() look
 * into a bottle's folders on disk; nothing here downloads or runs a program.
 */
#include "bottles/windows_component.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/http_client.h"
#include "bottles/bottle.h"
#include "bottles/components_config.h"
#include "bottles/missing_libraries.h"
#include "bottles/windows_names.h"
#include "core/game.h"

namespace ombrel {

namespace fs = std::filesystem;
using Architecture = WindowsComponent::Architecture;
using ID = WindowsComponent::ID;
using Step = WindowsComponent::Step;
using Installer = WindowsComponent::Installer;

namespace {

// The cast to unsigned char is needed because tolower is undefined for a negative char, which a
// byte of a non-ASCII name can be.
std::string lowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// An unset digest becomes an empty set, not a set holding an empty text. The empty set passes
// problems() and is stopped by isOffered(); an empty text would be reported as a malformed digest.
std::set<std::string> digests(std::string_view digest) {
  if (digest.empty()) return {};
  return {std::string(digest)};
}

std::string address(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// SHA-256 is 32 bytes, hence 64 digits. Upper-case digits fail too, so a digest has just one
// accepted spelling.
bool isLowercaseHexDigest(std::string_view digest) {
  return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

const std::vector<std::string> silent = {"/install", "/quiet", "/norestart"};

// The digest serves twice: upper-cased it is a folder of the download path, and as given it is the
// accepted SHA-256, so the address and the check can't drift apart. The file name keeps its case
// in the address but is stored in lower case: "VC_redist.x64.exe" is saved as "vc_redist.x64.exe".
Installer visualC2015(Architecture architecture, std::string_view digest, std::string_view file) {
  const std::string path = "/download/pr/990c720a-46ce-4dc7-87b9-c2eb615d34b9/" + upper(digest) +
                           "/" + std::string(file);
  return {architecture,     address(OMBREL_VISUAL_STUDIO_DOWNLOAD_HOST, path),
          lowercased(file), std::string(WindowsComponents::microsoftSigner),
          digests(digest),  {Step{std::nullopt, silent}}};
}

// The address doesn't depend on the digest here, so a changed path needs its digest setting
// changed with it.
Installer download(Architecture architecture, std::string_view host, std::string_view path,
                   std::string_view file, std::string_view digest, std::vector<Step> steps) {
  return {architecture,      address(host, path),
          std::string(file), std::string(WindowsComponents::microsoftSigner),
          digests(digest),   std::move(steps)};
}

// No library name stands in two entries; if one did, component() would give the earlier entry. The
// DirectX entry is held back twice, by its false flag and by having no digest. Its first step
// unpacks the download into the work folder and the second runs DXSETUP.exe from there, so their
// order is fixed.
std::vector<WindowsComponent> catalogue() {
  const std::string_view general = OMBREL_MICROSOFT_DOWNLOAD_HOST;
  const std::string_view studio = OMBREL_VISUAL_STUDIO_DOWNLOAD_HOST;
  // The 2010 installers get "/q" and no "/install", so they don't share the `silent` list of the
  // later runtimes.
  const std::vector<Step> vc2010Steps = {Step{std::nullopt, {"/q", "/norestart"}}};
  return {
      {ID::visualC2015to2022,
       "Microsoft Visual C++ 2015-2022 Redistributable",
       "Visual C++ 2015-2022",
       {"mfc140.dll", "mfc140u.dll", "mfcm140.dll", "mfcm140u.dll", "vcamp140.dll",
        "vcruntime140_threads.dll"},
       {visualC2015(Architecture::x86, OMBREL_VC2015_2022_X86_SHA256, "VC_redist.x86.exe"),
        visualC2015(Architecture::x64, OMBREL_VC2015_2022_X64_SHA256, "VC_redist.x64.exe")},
       true},
      {ID::visualC2013,
       "Microsoft Visual C++ 2013 Redistributable",
       "Visual C++ 2013",
       {"mfc120.dll", "mfc120u.dll", "mfcm120.dll", "mfcm120u.dll", "vcamp120.dll",
        "vccorlib120.dll"},
       {download(Architecture::x86, studio,
                 "/download/pr/10912113/5da66ddebb0ad32ebd4b922fd82e8e25/vcredist_x86.exe",
                 "vcredist_x86.exe", OMBREL_VC2013_X86_SHA256, {Step{std::nullopt, silent}}),
        download(Architecture::x64, studio,
                 "/download/pr/10912041/cee5d6bca2ddbcd039da727bf4acb48a/vcredist_x64.exe",
                 "vcredist_x64.exe", OMBREL_VC2013_X64_SHA256, {Step{std::nullopt, silent}})},
       true},
      {ID::visualC2012,
       "Microsoft Visual C++ 2012 Redistributable",
       "Visual C++ 2012",
       {"mfc110.dll", "mfc110u.dll", "mfcm110.dll", "mfcm110u.dll", "vcamp110.dll",
        "vccorlib110.dll"},
       {download(Architecture::x86, general,
                 "/download/1/6/B/16B06F60-3B20-4FF2-B699-5E9B7962F9AE/VSU_4/vcredist_x86.exe",
                 "vcredist_x86.exe", OMBREL_VC2012_X86_SHA256, {Step{std::nullopt, silent}}),
        download(Architecture::x64, general,
                 "/download/1/6/B/16B06F60-3B20-4FF2-B699-5E9B7962F9AE/VSU_4/vcredist_x64.exe",
                 "vcredist_x64.exe", OMBREL_VC2012_X64_SHA256, {Step{std::nullopt, silent}})},
       true},
      {ID::visualC2010,
       "Microsoft Visual C++ 2010 Redistributable",
       "Visual C++ 2010",
       {"mfc100.dll", "mfc100u.dll", "mfcm100.dll", "mfcm100u.dll"},
       {download(Architecture::x86, general,
                 "/download/1/6/5/165255E7-1014-4D0A-B094-B6A430A6BFFC/vcredist_x86.exe",
                 "vcredist_x86.exe", OMBREL_VC2010_X86_SHA256, vc2010Steps),
        download(Architecture::x64, general,
                 "/download/1/6/5/165255E7-1014-4D0A-B094-B6A430A6BFFC/vcredist_x64.exe",
                 "vcredist_x64.exe", OMBREL_VC2010_X64_SHA256, vc2010Steps)},
       true},
      {ID::directXJune2010,
       "DirectX End-User Runtimes (June 2010)",
       "DirectX (June 2010)",
       {"d3dcsx_43.dll", "d3dcsx_42.dll", "xapofx1_0.dll"},
       {download(Architecture::both, general,
                 "/download/8/4/A/84A35BF1-DAFE-4AE8-82AF-AD2AE20B6B14/directx_Jun2010_redist.exe",
                 "directx_Jun2010_redist.exe", "",
                 {Step{std::nullopt, {"/Q", "/T:{folder}"}}, Step{"DXSETUP.exe", {"/silent"}}})},
       false},
  };
}

// Appends to the caller's list instead of stopping at the first fault, so one run reports
// everything about an installer. An installer without digests gets no message here; isOffered()
// deals with that case.
void installerProblems(const Installer& installer, const std::set<std::string>& hosts,
                       std::vector<std::string>& problems) {
  const std::string label = "the " + std::string(rawValue(installer.architecture)) + " installer";
  std::optional<URLParts> parts = urlParts(installer.address);
  if (!installer.address.starts_with("https://") || !parts || parts->scheme != "https" ||
      !hosts.contains(parts->host)) {
    problems.push_back(label + " isn't an https address on a Microsoft server");
  }
  // Lower-cased first, so that capitals alone don't count as a fault in a download's name.
  const std::string file = lowercased(installer.fileName);
  if (!MissingLibraries::isDLLName(file) || !file.ends_with(".exe")) {
    problems.push_back(label + " has no plain .exe file name");
  }
  if (installer.signer != WindowsComponents::microsoftSigner) {
    problems.push_back(label + " isn't signed by " +
                       std::string(WindowsComponents::microsoftSigner));
  }
  for (const std::string& digest : installer.sha256) {
    if (!isLowercaseHexDigest(digest)) {
      problems.push_back(label + " has a SHA-256 that isn't 64 lowercase hex digits");
    }
  }
  // A named program must have been unpacked by an earlier step, so the first step can't name one.
  // The empty test also guards front(), which is undefined on an empty list.
  if (installer.steps.empty() || installer.steps.front().program) {
    problems.push_back(label + " doesn't start with the download itself");
  }
  for (const Step& step : installer.steps) {
    if (step.arguments.empty()) {
      problems.push_back(label + " has a step without arguments, so it would ask");
    }
    if (step.program && !MissingLibraries::isDLLName(lowercased(*step.program))) {
      problems.push_back(label + " runs " + *step.program + ", which isn't a plain file name");
    }
  }
}

}  // namespace

std::vector<std::string> WindowsComponent::problems() const {
  return problems(WindowsComponents::microsoftHosts());
}

std::vector<std::string> WindowsComponent::problems(const std::set<std::string>& hosts) const {
  std::vector<std::string> found;
  if (name.empty() || shortName.empty()) found.emplace_back("no name");
  if (files.empty()) {
    found.emplace_back("no files");
  } else {
    for (const std::string& file : files) {
      // Unlike installer names, these are tested as they stand: component() compares a lower-cased
      // query with them, so a listed "MFC140.dll" would never match.
      if (!MissingLibraries::isDLLName(file))
        found.push_back(file + " isn't a lowercase file name");
    }
  }
  if (installers.empty()) found.emplace_back("no installer");
  std::set<Architecture> architectures;
  bool twice = false;
  for (const Installer& installer : installers) {
    // The insert stands left of || so that it runs for each installer even after a repeat was
    // found. Three x86 installers still give a single message.
    twice = !architectures.insert(installer.architecture).second || twice;
  }
  if (twice) found.emplace_back("an architecture twice");
  for (const Installer& installer : installers) installerProblems(installer, hosts, found);
  return found;
}

bool WindowsComponent::isOffered() const { return isOffered(WindowsComponents::microsoftHosts()); }

bool WindowsComponent::isOffered(const std::set<std::string>& hosts) const {
  // problems() has to pass first: all_of below is true for an empty list, and it is the "no
  // installer" problem that keeps an entry without installers from being offered.
  if (!verified || !problems(hosts).empty()) return false;
  // One installer without a digest withholds the whole entry, even when the other architecture has
  // its digest.
  return std::all_of(installers.begin(), installers.end(),
                     [](const Installer& installer) { return !installer.sha256.empty(); });
}

void to_json(nlohmann::json& json, WindowsComponent::ID id) { json = std::string(rawValue(id)); }

// The id is assigned after both checks, so a failed read leaves the caller's value as it was.
void from_json(const nlohmann::json& json, WindowsComponent::ID& id) {
  if (!json.is_string()) throw DecodingError("A redistributable's id must be a text.");
  std::optional<ID> parsed = enumFromRaw<ID>(json.get<std::string>());
  if (!parsed)
    throw DecodingError("“" + json.get<std::string>() + "” is no known redistributable.");
  id = *parsed;
}

namespace WindowsComponents {

const std::vector<WindowsComponent>& all() {
  static const std::vector<WindowsComponent> entries = catalogue();
  return entries;
}

const std::set<std::string>& microsoftHosts() {
  static const std::set<std::string> hosts = [] {
    std::set<std::string> named;
    for (std::string_view host : {std::string_view(OMBREL_MICROSOFT_DOWNLOAD_HOST),
                                  std::string_view(OMBREL_VISUAL_STUDIO_DOWNLOAD_HOST),
                                  std::string_view(OMBREL_MICROSOFT_SHORT_LINK_HOST)}) {
      // An empty member could match an address that has no host.
      if (!host.empty()) named.emplace(host);
    }
    return named;
  }();
  return hosts;
}

// Gives a copy, so the result doesn't depend on the list staying alive.
std::optional<WindowsComponent> component(ID id, const std::vector<WindowsComponent>& entries) {
  for (const WindowsComponent& entry : entries) {
    if (entry.id == id) return entry;
  }
  return std::nullopt;
}

std::optional<WindowsComponent> component(std::string_view file,
                                          const std::vector<WindowsComponent>& entries) {
  const std::string name = lowercased(file);
  for (const WindowsComponent& entry : entries) {
    if (std::find(entry.files.begin(), entry.files.end(), name) != entry.files.end()) return entry;
  }
  return std::nullopt;
}

// The launch is optional and is tested before its value is read; a game without one isn't
// eligible.
bool isEligible(const Game& game) {
  return game.launch && std::holds_alternative<DirectLaunch>(game.launch->value) && !game.store &&
         !game.bottle.store();
}

// On 64-bit Windows system32 holds the 64-bit libraries and syswow64 the 32-bit ones, so the pair
// covers both architectures.
std::array<fs::path, 2> systemFolders(const Bottle& bottle) {
  return {bottle.prefix() / "drive_c/windows/system32",
          bottle.prefix() / "drive_c/windows/syswow64"};
}

// The name is vetted before any folder is searched. Both folders must hold the library: if just
// the x86 runtime is installed, mfc140.dll is in syswow64 but not in system32, and the answer is
// false.
bool isPresent(std::string_view file, const Bottle& bottle) {
  if (!MissingLibraries::isDLLName(lowercased(file))) return false;
  // Windows finds a DLL whatever the case of its name; so does this.
  for (const fs::path& folder : systemFolders(bottle)) {
    std::optional<fs::path> entry = WindowsNames::entry(folder, file);
    std::error_code error;
    // The error_code overload doesn't throw, so a file whose status can't be read counts as
    // absent, as does a folder of that name.
    if (!entry || !fs::is_regular_file(*entry, error)) return false;
  }
  return true;
}

// One file is enough, so a partly removed runtime still counts as installed. offer() is stricter
// and tests the reported libraries one by one.
bool isInstalled(const WindowsComponent& component, const Bottle& bottle) {
  return std::any_of(component.files.begin(), component.files.end(),
                     [&](const std::string& file) { return isPresent(file, bottle); });
}

std::optional<WindowsComponent> offer(const std::vector<std::string>& missing,
                                      const std::vector<WindowsComponent>& entries,
                                      const std::function<bool(const std::string&)>& isPresent) {
  return offer(missing, entries, isPresent, microsoftHosts());
}

// Settles on one entry first, then asks whether it is needed. For "foo.dll", "MFC140.dll",
// "mfc120.dll" the first name belongs to no entry and the second picks Visual C++ 2015-2022;
// mfc120.dll is then passed over as another entry's file. The isPresent parameter hides the
// function of that name, so the caller decides what present means.
std::optional<WindowsComponent> offer(const std::vector<std::string>& missing,
                                      const std::vector<WindowsComponent>& entries,
                                      const std::function<bool(const std::string&)>& isPresent,
                                      const std::set<std::string>& hosts) {
  std::optional<WindowsComponent> entry;
  for (const std::string& name : missing) {
    if ((entry = component(name, entries))) break;
  }
  // Later names aren't tried when this entry isn't offered: d3dcsx_43.dll followed by mfc120.dll
  // picks the DirectX entry and ends with nothing.
  if (!entry || !entry->isOffered(hosts)) return std::nullopt;
  for (const std::string& name : missing) {
    const std::string lowered = lowercased(name);
    if (std::find(entry->files.begin(), entry->files.end(), lowered) == entry->files.end())
      continue;
    // The caller's test gets the name in its reported case. If all of the entry's reported
    // libraries turn out to be present, the loop ends and nothing is offered.
    if (!isPresent(name)) return entry;
  }
  return std::nullopt;
}

}  // namespace WindowsComponents

}  // namespace ombrel

// Takes in just the fields that the defaulted == compares, so equal steps hash alike. A field that
// == ignored would have to stay out of here too.
std::size_t std::hash<ombrel::WindowsComponent::Step>::operator()(
    const ombrel::WindowsComponent::Step& step) const noexcept {
  return ombrel::hashing::all(step.program, step.arguments);
}

// The architecture goes in as its raw text, which differs for each of its values.
std::size_t std::hash<ombrel::WindowsComponent::Installer>::operator()(
    const ombrel::WindowsComponent::Installer& installer) const noexcept {
  return ombrel::hashing::all(std::string(rawValue(installer.architecture)), installer.address,
                              installer.fileName, installer.signer, installer.sha256,
                              installer.steps);
}

// Covers the verified flag as well, since two entries that differ only there are unequal.
std::size_t std::hash<ombrel::WindowsComponent>::operator()(
    const ombrel::WindowsComponent& component) const noexcept {
  return ombrel::hashing::all(std::string(rawValue(component.id)), component.name,
                              component.shortName, component.files, component.installers,
                              component.verified);
}
