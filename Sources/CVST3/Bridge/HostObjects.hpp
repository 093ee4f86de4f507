#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

// The objects a VST3 plug-in calls back into. The embedded and stack ones
// count no references: they live exactly as long as their owner or call.
namespace VelkHost {

using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;
using Steinberg::uint32;

// What a plug-in reported through performEdit, by parameter id.
using PendingEdits = std::unordered_map<std::uint32_t, double>;

// The host application a module's factory and an effect's parts are given.
class Host final : public Steinberg::Vst::IHostApplication {
public:
    tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// An effect's component handler: the edits a plug-in's own editor makes.
class Handler final : public Steinberg::Vst::IComponentHandler {
public:
    explicit Handler(PendingEdits& edits) : edits_(edits) {}
    tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    PendingEdits& edits_;
};

// A state in memory, read and written by the plug-in.
class Stream final : public Steinberg::IBStream, public Steinberg::ISizeableStream {
public:
    static constexpr int64 largest = 64 << 20;

    Stream() = default;
    Stream(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes, bytes + count) {}

    tresult PLUGIN_API read(void* buffer, int32 count, int32* read) override;
    tresult PLUGIN_API write(void* buffer, int32 count, int32* written) override;
    tresult PLUGIN_API seek(int64 offset, int32 mode, int64* position) override;
    tresult PLUGIN_API tell(int64* position) override;
    tresult PLUGIN_API getStreamSize(int64& size) override;
    tresult PLUGIN_API setStreamSize(int64 size) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }

private:
    std::vector<std::uint8_t> bytes_;
    int64 position_ = 0;
};

// One parameter change: a single point at the block's start.
class Queue final : public Steinberg::Vst::IParamValueQueue {
public:
    Queue(Steinberg::Vst::ParamID id, double value) : id_(id), value_(value) {}
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Steinberg::Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32, Steinberg::Vst::ParamValue, int32&) override {
        return Steinberg::kNotImplemented;
    }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id_;
    double value_;
};

// One block's parameter changes, in the caller's order.
class Changes final : public Steinberg::Vst::IParameterChanges {
public:
    std::vector<Queue> queues;

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&, int32&) override {
        return nullptr;
    }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// An attribute list made for a plug-in; plug-ins may pass it between their
// own threads, so its count is atomic (its maps are not locked).
class Attributes final : public Steinberg::Vst::IAttributeList {
public:
    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string, uint32 bytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 bytes) override;
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& bytes) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

private:
    ~Attributes() = default;

    std::atomic<uint32> references_{1};
    std::map<std::string, int64> integers_;
    std::map<std::string, double> floats_;
    std::map<std::string, std::u16string> strings_;
    std::map<std::string, std::vector<std::uint8_t>> binaries_;
};

// A message made for a plug-in, with its own attribute list.
class Message final : public Steinberg::Vst::IMessage {
public:
    Message() : attributes_(new Attributes) {}
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { id_ = id ? id : ""; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes_; }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

private:
    ~Message() { attributes_->release(); }

    std::atomic<uint32> references_{1};
    std::string id_;
    Attributes* attributes_;
};

}  // namespace VelkHost
