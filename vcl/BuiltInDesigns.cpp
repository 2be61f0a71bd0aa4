#include "vcl/BuiltInDesigns.h"

namespace vcl {

namespace {

    // Built on first use: the generated registrars run during static initialisation, in an
    // order between files that nothing fixes.
    std::vector<std::pair<std::string, std::string>>& Registry()
    {
        static std::vector<std::pair<std::string, std::string>> designs;
        return designs;
    }

} // namespace

bool RegisterBuiltInDesign(const char* fileName, const unsigned char* text, std::size_t size)
{
    Registry().emplace_back(fileName, std::string(reinterpret_cast<const char*>(text), size));
    return true;
}

const std::vector<std::pair<std::string, std::string>>& BuiltInDesigns()
{
    return Registry();
}

} // namespace vcl
