// The factory preset files as the generator wrote them into the build folder (one folder
// per bank), read without the plugin: the hosts' tests compare what the plugins offer with
// these files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace presetfiles
{
struct PresetFile
{
    std::string bank, name, xml;
    std::string label() const { return bank + ": " + name; }

    // A parameter's stored value (in its own units), or fallback when the file has none.
    double value (const std::string& id, double fallback) const
    {
        std::smatch match;
        const std::regex pattern ("<PARAM id=\"" + id + "\" value=\"([^\"]*)\"");
        return std::regex_search (xml, match, pattern) ? std::stod (match[1].str()) : fallback;
    }
};

// Every preset below folder, banks and presets sorted by name (byte order).
inline std::vector<PresetFile> readAll (const std::string& folder)
{
    std::vector<PresetFile> presets;
    for (const auto& bank : std::filesystem::directory_iterator (folder))
    {
        if (! bank.is_directory())
            continue;
        for (const auto& file : std::filesystem::directory_iterator (bank.path()))
        {
            if (file.path().extension() != ".xml")
                continue;
            std::ifstream in (file.path(), std::ios::binary);
            const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            presets.push_back ({ bank.path().filename().string(), file.path().stem().string(),
                                 bytes.size() > 8 ? bytes.substr (8) : std::string() });
        }
    }
    std::sort (presets.begin(), presets.end(),
               [] (const PresetFile& a, const PresetFile& b) { return a.bank != b.bank ? a.bank < b.bank : a.name < b.name; });
    return presets;
}
} // namespace presetfiles
