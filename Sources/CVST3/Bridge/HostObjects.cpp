/*
 * Implements the host side of VST3: the objects a plug-in calls to store state, report edits, read
 * parameter changes and exchange messages. Interface lookups end in one shared helper, which adds
 * no reference. Host, Handler, Stream, Queue and Changes leave their lifetime to their owner,
 * while Message and Attributes are created on the heap through Host::createInstance and delete
 * themselves at their last release. Stream keeps its position and size within a fixed limit,
 * whatever the plug-in asks for.
 */
#include "Bridge/HostObjects.hpp"

#include <algorithm>
#include <cstring>

namespace VelkHost {

using namespace Steinberg;

namespace {

// The shared answer of every object's queryInterface: the object for its own
// interface and FUnknown, nothing for anything else.
tresult answerInterface(const TUID iid, void** object, const FUID& own, FUnknown* self) {
    // A miss also clears the output, so a plug-in that ignores the result finds null and not a
    // stale pointer.
    if (!object) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, own) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

}  // namespace

tresult PLUGIN_API Host::getName(Vst::String128 name) {
    if (!name) return kInvalidArgument;
    constexpr char16_t product[] = u"Tessmere";
    // std::end takes in the terminator, so nine units are written for eight letters, well inside
    // the 128 that String128 holds.
    std::copy(std::begin(product), std::end(product), name);
    return kResultOk;
}

tresult PLUGIN_API Host::createInstance(TUID cid, TUID iid, void** object) {
    if (!object) return kInvalidArgument;
    *object = nullptr;
    if (!cid || !iid) return kNoInterface;
    const FUID classID = FUID::fromTUID(cid);
    const FUID interfaceID = FUID::fromTUID(iid);
    // Both IDs must name the same interface. The new object starts with one reference, which
    // passes to the plug-in; its release is what frees the object.
    if (classID == Vst::IMessage::iid && interfaceID == Vst::IMessage::iid) {
        *object = static_cast<Vst::IMessage*>(new Message);
        return kResultOk;
    }
    if (classID == Vst::IAttributeList::iid && interfaceID == Vst::IAttributeList::iid) {
        *object = static_cast<Vst::IAttributeList*>(new Attributes);
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API Host::queryInterface(const TUID iid, void** object) {
    return answerInterface(iid, object, Vst::IHostApplication::iid, this);
}

tresult PLUGIN_API Handler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    // Only the latest value per parameter is kept: edits of 0.2 and then 0.7 leave 0.7.
    edits_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API Handler::queryInterface(const TUID iid, void** object) {
    return answerInterface(iid, object, Vst::IComponentHandler::iid, this);
}

tresult PLUGIN_API Stream::read(void* buffer, int32 count, int32* read) {
    if (!buffer || count < 0) return kInvalidArgument;
    const int64 size = static_cast<int64>(bytes_.size());
    // A short read is not an error: with 10 bytes, position 8 and count 5, two bytes are copied.
    // At or past the end it is 0, which also keeps the subtraction from going negative after a
    // seek beyond the data.
    const int64 copied = position_ >= size ? 0 : std::min<int64>(count, size - position_);
    if (copied > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(copied));
    position_ += copied;
    if (read) *read = static_cast<int32>(copied);
    return kResultOk;
}

tresult PLUGIN_API Stream::write(void* buffer, int32 count, int32* written) {
    // A write that would pass the limit is refused whole, leaving bytes and position as they were.
    if (!buffer || count < 0 || position_ + count > largest) return kInvalidArgument;
    const std::size_t end = static_cast<std::size_t>(position_ + count);
    // Writing past the end fills the gap with zeros: 10 bytes, position 20 and count 5 give 25
    // bytes, with 10 to 19 zero. The resize may move the buffer, so data() is read only
    // afterwards.
    if (end > bytes_.size()) bytes_.resize(end);
    if (count > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    if (written) *written = count;
    return kResultOk;
}

tresult PLUGIN_API Stream::seek(int64 offset, int32 mode, int64* position) {
    // Any mode other than current or end counts from the start. From the end of 10 bytes, an
    // offset of -4 lands on 6.
    const int64 base = mode == kIBSeekCur ? position_ : mode == kIBSeekEnd ? static_cast<int64>(bytes_.size()) : 0;
    // Offsets come from the plug-in: an overflowing sum is as bad as a negative one.
    if ((offset > 0 && base > largest - offset) || base + offset < 0 || base + offset > largest)
        return kInvalidArgument;
    position_ = base + offset;
    if (position) *position = position_;
    return kResultOk;
}

tresult PLUGIN_API Stream::tell(int64* position) {
    if (!position) return kInvalidArgument;
    *position = position_;
    return kResultOk;
}

tresult PLUGIN_API Stream::getStreamSize(int64& size) {
    size = static_cast<int64>(bytes_.size());
    return kResultOk;
}

tresult PLUGIN_API Stream::setStreamSize(int64 size) {
    if (size < 0 || size > largest) return kInvalidArgument;
    bytes_.resize(static_cast<std::size_t>(size));
    // Shrinking pulls the position back, so position 50 with a new size of 20 becomes 20; growing
    // leaves it alone.
    position_ = std::min(position_, size);
    return kResultOk;
}

tresult PLUGIN_API Stream::queryInterface(const TUID iid, void** object) {
    if (object && FUnknownPrivate::iidEqual(iid, ISizeableStream::iid)) {
        *object = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return answerInterface(iid, object, IBStream::iid, static_cast<IBStream*>(this));
}

tresult PLUGIN_API Queue::getPoint(int32 index, int32& offset, Vst::ParamValue& value) {
    // The queue always holds one point, so only index 0 exists, and its offset is the first sample
    // of the block.
    if (index != 0) return kInvalidArgument;
    offset = 0;
    value = value_;
    return kResultOk;
}

tresult PLUGIN_API Queue::queryInterface(const TUID iid, void** object) {
    return answerInterface(iid, object, Vst::IParamValueQueue::iid, this);
}

Vst::IParamValueQueue* PLUGIN_API Changes::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    // Points into the vector, so queues must not change while the plug-in holds the result.
    return &queues[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API Changes::queryInterface(const TUID iid, void** object) {
    return answerInterface(iid, object, Vst::IParameterChanges::iid, this);
}

tresult PLUGIN_API Attributes::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    // The name is copied into the key. Each type has its own map, so an integer and a float under
    // one name exist side by side.
    integers_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API Attributes::getInt(AttrID id, int64& value) {
    if (!id) return kResultFalse;
    const auto found = integers_.find(id);
    // A miss leaves the caller's value untouched.
    if (found == integers_.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult PLUGIN_API Attributes::setFloat(AttrID id, double value) {
    if (!id) return kInvalidArgument;
    floats_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API Attributes::getFloat(AttrID id, double& value) {
    if (!id) return kResultFalse;
    const auto found = floats_.find(id);
    if (found == floats_.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult PLUGIN_API Attributes::setString(AttrID id, const Vst::TChar* string) {
    if (!id || !string) return kInvalidArgument;
    strings_[id] = std::u16string(string);
    return kResultOk;
}

tresult PLUGIN_API Attributes::getString(AttrID id, Vst::TChar* string, uint32 bytes) {
    // Below two bytes there is no room for the terminator, and bytes / 2 - 1 would wrap around to
    // a huge count.
    if (!id || !string || bytes <= 1) return kResultFalse;
    const auto found = strings_.find(id);
    if (found == strings_.end()) return kResultFalse;
    // The size is in bytes but the text in two-byte units: 8 bytes hold three units and the
    // terminator. Longer text is cut and still answers kResultOk.
    const std::size_t units = std::min<std::size_t>(found->second.size(), bytes / 2 - 1);
    std::copy_n(found->second.data(), units, string);
    string[units] = 0;
    return kResultOk;
}

tresult PLUGIN_API Attributes::setBinary(AttrID id, const void* data, uint32 bytes) {
    if (!id || (!data && bytes != 0)) return kInvalidArgument;
    const auto* first = static_cast<const std::uint8_t*>(data);
    // No bytes are stored as an empty entry, which getBinary then finds with size 0.
    binaries_[id] = bytes ? std::vector<std::uint8_t>(first, first + bytes) : std::vector<std::uint8_t>{};
    return kResultOk;
}

tresult PLUGIN_API Attributes::getBinary(AttrID id, const void*& data, uint32& bytes) {
    if (!id) return kResultFalse;
    const auto found = binaries_.find(id);
    if (found == binaries_.end()) return kResultFalse;
    // Lends the stored bytes without copying; the pointer holds until the same name is set again
    // or the list is deleted.
    data = found->second.data();
    bytes = static_cast<uint32>(found->second.size());
    return kResultOk;
}

tresult PLUGIN_API Attributes::queryInterface(const TUID iid, void** object) {
    const tresult answer = answerInterface(iid, object, Vst::IAttributeList::iid, this);
    // The shared helper adds no reference, but a counted object owes one for each pointer it hands
    // out.
    if (answer == kResultOk) addRef();
    return answer;
}

// Relaxed order is enough, as the caller already holds a reference that keeps the object alive.
uint32 PLUGIN_API Attributes::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API Attributes::release() {
    // fetch_sub gives the old count, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier writes visible before the delete, and left is a local
    // because the object is gone by the return.
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API Message::queryInterface(const TUID iid, void** object) {
    const tresult answer = answerInterface(iid, object, Vst::IMessage::iid, this);
    if (answer == kResultOk) addRef();
    return answer;
}

uint32 PLUGIN_API Message::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API Message::release() {
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Deleting the message releases its attribute list, which lives on if the plug-in took its own
    // reference to it.
    if (left == 0) delete this;
    return left;
}

}  // namespace VelkHost
