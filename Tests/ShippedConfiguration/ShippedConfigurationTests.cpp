// The configuration a default build ships: no address that would receive a
// user's data or be asked for updates, Privacy texts made only of what this
// copy does, the installed demo archive matching the digest the program
// was built with, and programs the loader can start. Runs against the build installed into a scratch prefix
// (TESSMERE_SHIPPED_PREFIX), so it checks the files a user would get.

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/Folders/DemoArchivePin.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

fs::path installed() {
    const char* prefix = std::getenv("TESSMERE_SHIPPED_PREFIX");
    return prefix ? fs::path(prefix) / "share" / "tessmere" : fs::path();
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShippedConfiguration, NoAddressReceivesUserDataOrIsAskedForUpdates) {
    const ServiceSettings& shipped = ServiceSettings::build();
    struct Setting {
        const char* name;
        std::string value;
    };
    const Setting settings[] = {
        {"VELK_RELEASES_URL", HostingURLs::releases()},
        {"VELK_CRASH_REPORTS_HOST", shipped.crashReportsHost},
        {"VELK_CONTRIBUTION_HOST", shipped.contributionHost},
        {"crash-report endpoint", SupportContacts::crashReportEndpoint()},
        {"contribution endpoint", SupportContacts::contributionEndpoint()},
        {"model list", ModelHosting::manifestURL()},
        {"VELK_WEBSITE_URL", shipped.website},
        {"VELK_SUPPORT_REPOSITORY", shipped.repository},
        {"VELK_SUPPORT_EMAIL", shipped.supportEmail},
        {"VELK_PRIVACY_EMAIL", shipped.privacyEmail},
        {"VELK_SECURITY_EMAIL", SupportContacts::securityEmail()},
        {"VELK_MAKER_NAME", shipped.makerName},
        {"VELK_MAKER_ADDRESS", shipped.makerAddress},
        {"VELK_PRIVACY_AUTHORITY", shipped.privacyAuthority},
    };
    for (const auto& setting : settings) EXPECT_EQ(setting.value, "") << setting.name;
    EXPECT_FALSE(shipped.checksForUpdates());
    EXPECT_FALSE(shipped.sendsCrashReports());
    EXPECT_FALSE(shipped.sharesLabels());
    EXPECT_FALSE(shipped.downloadsDemo());
    // Every connection left is to a service someone else runs on its own terms.
    for (const auto& row : NetworkConnections::all())
        for (const auto& host : row.hosts) EXPECT_EQ(host.find("tessmere"), std::string::npos) << row.id;
}

TEST(ShippedConfiguration, ThePrivacyTextNamesNoOneAndHasNoPlaceholder) {
    std::vector<std::string> texts = {PrivacySettings::introduction(), PrivacySettings::closing()};
    for (const auto& section : PrivacySettings::sections()) {
        texts.push_back(section.title);
        for (const auto& row : section.rows) texts.push_back(row.value);
    }
    for (const auto& text : texts) {
        for (const char* placeholder : {"%@", "%lld", "%s", "{", "}", "()", "VELK_", "  ", " ."})
            EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder << " in: " << text;
        EXPECT_EQ(text.find("tessmere.org"), std::string::npos) << text;
    }
    EXPECT_EQ(PrivacySettings::closing().find("responsible"), std::string::npos) << "no maker is named";
    EXPECT_FALSE(PrivacySettings::hasPolicyLink());
}

TEST(ShippedConfiguration, TheInstalledDemoArchiveMatchesThePinnedDigest) {
    ASSERT_FALSE(installed().empty()) << "TESSMERE_SHIPPED_PREFIX names the scratch install";
    const fs::path archive = installed() / std::string(DemoSounds::archiveName);
    ASSERT_TRUE(fs::is_regular_file(archive)) << archive;
    const std::string bytes = bytesOf(archive);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), DemoArchivePin::size());
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    EXPECT_EQ(hash.finishHex(), DemoArchivePin::sha256());
    EXPECT_EQ(DemoArchive::names(archive), DemoArchive::expectedPaths());
}

TEST(ShippedConfiguration, NoInstalledFileNamesTheOldPlaceholderAddresses) {
    ASSERT_FALSE(installed().empty());
    ASSERT_TRUE(fs::is_directory(installed()));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(installed())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(bytesOf(entry.path()).find("tessmere.org"), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 1);
}

// The pages the loader makes read-only after relocation (glibc rounds both
// ends of the range down to a page) must be pages a loadable segment maps:
// otherwise the program stops before main with "cannot apply additional
// memory protection after relocation", as an older linker's layout did.
// Nothing for a file that is no 64-bit ELF; empty when the file is fine or
// has no such range, else why not.
std::optional<std::string> relroFault(const fs::path& file, std::uint64_t page) {
    // The headers sit at the start; a bounded read is enough for them.
    std::string bytes(64 * 1024, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > bytes.size() ||
        header.e_phnum > (bytes.size() - header.e_phoff) / sizeof(Elf64_Phdr))
        return "its program headers lie outside the file";
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
    const auto down = [page](std::uint64_t at) { return at / page * page; };
    for (const Elf64_Phdr& relro : segments) {
        if (relro.p_type != PT_GNU_RELRO) continue;
        const std::uint64_t end = down(relro.p_vaddr + relro.p_memsz);
        for (std::uint64_t at = down(relro.p_vaddr); at < end; at += page) {
            const bool mapped = std::any_of(segments.begin(), segments.end(), [&](const Elf64_Phdr& load) {
                return load.p_type == PT_LOAD && at >= down(load.p_vaddr) && at < load.p_vaddr + load.p_memsz;
            });
            if (!mapped) {
                char text[96];
                std::snprintf(text, sizeof text, "its read-only range starts on page 0x%llx, which no segment maps",
                              static_cast<unsigned long long>(at));
                return text;
            }
        }
    }
    return std::string();
}

TEST(ShippedConfiguration, EveryInstalledProgramAndModuleHasALoadableLayout) {
    const char* prefix = std::getenv("TESSMERE_SHIPPED_PREFIX");
    ASSERT_NE(prefix, nullptr);
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".so") && (entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
            continue;
        const std::optional<std::string> fault = relroFault(entry.path(), page);
        if (!fault) continue;  // a script
        EXPECT_EQ(*fault, "") << entry.path();
        ++checked;
    }
    // The program, the plug-in host and their modules.
    EXPECT_GE(checked, 4);
}

}  // namespace
}  // namespace velk
