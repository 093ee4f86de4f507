/*
 * Holds the sequencer's operations by name and its line fields in a list, both filled during
 * static initialisation. A script's operation is then looked up with findOp, and fillLine passes
 * each printed line through all the fields.
 */
#include "SequencerOps.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <utility>
#include <vector>

namespace velkdev::sequencer {

namespace {

// Function-local, so registrations from any file's static initialisation
// find them made.
std::map<std::string, Op>& ops() {
    static std::map<std::string, Op> registered;
    return registered;
}

std::vector<Fields>& fields() {
    static std::vector<Fields> registered;
    return registered;
}

}  // namespace

bool addOp(const std::string& name, Op op) {
    // Registering a name again replaces the earlier operation.
    ops()[name] = std::move(op);
    return true;
}

bool addFields(Fields more) {
    fields().push_back(std::move(more));
    return true;
}

const Op* findOp(const std::string& name) {
    const auto found = ops().find(name);
    // Points into the map, whose entries stay put when others are added.
    return found == ops().end() ? nullptr : &found->second;
}

void fillLine(Context& context, Json& line) {
    // Fields run in registration order, which across source files is unspecified, so none should
    // rely on another file's having run.
    for (const Fields& add : fields()) add(context, line);
}

}  // namespace velkdev::sequencer
