/*
 * Words what a removal would lose, either from the counts held in the struct or, when those could
 * not be read, as a fixed warning. The scope changes only the wording in both cases.
 */
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"

#include <vector>

#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

std::string FolderRemovalSummary::message(RemovalScope scope) const {
    // A phrase is added only for a count of one or more. With 2 samples of a selection, 1 tagged
    // and the rest zero, the sentence reads "forgets the 2 samples, with 1 tagged sample."; with
    // no phrases the ", with" part is dropped.
    std::vector<std::string> phrases;
    if (favorites >= 1) phrases.push_back(Plural::count(favorites, "%lld favorite", "%lld favorites"));
    if (tagged >= 1) phrases.push_back(Plural::count(tagged, "%lld tagged sample", "%lld tagged samples"));
    if (inCollections >= 1) {
        phrases.push_back(Plural::count(inCollections, "%lld sample in collections", "%lld samples in collections"));
    }
    if (cuePoints >= 1) phrases.push_back(Plural::count(cuePoints, "%lld cue point", "%lld cue points"));
    std::string sentence = "Tessmere";
    sentence += scope == RemovalScope::folder ? " forgets its " : " forgets the ";
    sentence += Plural::count(samples, "%lld sample", "%lld samples");
    if (!phrases.empty()) sentence += ", with " + localizedList(phrases);
    sentence += ". The audio files stay where they are.";
    return sentence;
}

std::string FolderRemovalSummary::unavailableMessage(RemovalScope scope) {
    if (scope == RemovalScope::folder) {
        return "The library could not be read to list what will be forgotten. Removing the folder forgets its tags, "
               "favorites, collections and cue points.";
    }
    return "The library could not be read to list what will be forgotten. Removing the selection forgets its tags, "
           "favorites, collections and cue points. The audio files are not changed.";
}

}  // namespace velk
