#pragma once

#include <filesystem>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"

namespace velk {

class CardFileManager;

// A card's folders read through the card file layer, so that a writer's
// reads see the card exactly as its writes do (the same aliasing, the same
// unreadable folders). Hidden names are left out and links are never
// followed, as every lister does; entries carry no sizes.
class CardFilesLister final : public CardLister {
public:
    explicit CardFilesLister(CardFileManager& files) : files_(files) {}
    CardListing list(const std::filesystem::path& folder, bool withSizes) override;

private:
    CardFileManager& files_;
};

}  // namespace velk
