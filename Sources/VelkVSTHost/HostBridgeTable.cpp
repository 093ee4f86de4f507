/*
 * Gathers the C functions of velk_vst3.h into one constant table of function pointers, through
 * which other code reaches the plug-in bridge. Compile-time checks first compare the type of a
 * named table field with that of its function; bridgeTable() then lists the functions by position
 * and hands out a reference to the finished table. The two lists do different work, so a new
 * bridge function needs an entry in both.
 */
#include "HostBridgeTable.hpp"

#include <type_traits>

#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "velk_vst3.h"

namespace velkhost {

// The build fails when a bridge function's type drifts from its table field.
#define VELK_BRIDGE_FIELD_MATCHES(field, function) \
    static_assert(std::is_same_v<decltype(velk::PluginBridge::field), decltype(&function)>, #function)
// Fields are matched by name here, so the order of these lines is free. The types must be
// identical, not merely convertible: a changed parameter, return type or noexcept stops the build,
// with the function's name as the message.
VELK_BRIDGE_FIELD_MATCHES(moduleOpen, velk_vst3_module_open);
VELK_BRIDGE_FIELD_MATCHES(moduleClose, velk_vst3_module_close);
VELK_BRIDGE_FIELD_MATCHES(classCount, velk_vst3_class_count);
VELK_BRIDGE_FIELD_MATCHES(classInfo, velk_vst3_class_info);
VELK_BRIDGE_FIELD_MATCHES(effectCreate, velk_vst3_effect_create);
VELK_BRIDGE_FIELD_MATCHES(effectDestroy, velk_vst3_effect_destroy);
VELK_BRIDGE_FIELD_MATCHES(parameterCount, velk_vst3_parameter_count);
VELK_BRIDGE_FIELD_MATCHES(parameterInfo, velk_vst3_parameter_info);
VELK_BRIDGE_FIELD_MATCHES(parameterSet, velk_vst3_parameter_set);
VELK_BRIDGE_FIELD_MATCHES(stateGet, velk_vst3_state_get);
VELK_BRIDGE_FIELD_MATCHES(stateSet, velk_vst3_state_set);
VELK_BRIDGE_FIELD_MATCHES(bytesFree, velk_vst3_bytes_free);
VELK_BRIDGE_FIELD_MATCHES(prepare, velk_vst3_prepare);
VELK_BRIDGE_FIELD_MATCHES(prepareLive, velk_vst3_prepare_live);
VELK_BRIDGE_FIELD_MATCHES(latency, velk_vst3_latency);
VELK_BRIDGE_FIELD_MATCHES(tail, velk_vst3_tail);
VELK_BRIDGE_FIELD_MATCHES(process, velk_vst3_process);
VELK_BRIDGE_FIELD_MATCHES(editorCreate, velk_vst3_editor_create);
VELK_BRIDGE_FIELD_MATCHES(editorDestroy, velk_vst3_editor_destroy);
VELK_BRIDGE_FIELD_MATCHES(editorAttach, velk_vst3_editor_attach);
VELK_BRIDGE_FIELD_MATCHES(editorCanResize, velk_vst3_editor_can_resize);
VELK_BRIDGE_FIELD_MATCHES(editorResize, velk_vst3_editor_resize);
VELK_BRIDGE_FIELD_MATCHES(editorVirtualKey, velk_vst3_editor_virtual_key);
VELK_BRIDGE_FIELD_MATCHES(editorKey, velk_vst3_editor_key);
VELK_BRIDGE_FIELD_MATCHES(editorFocus, velk_vst3_editor_focus);
VELK_BRIDGE_FIELD_MATCHES(mainLoopInstall, velk_vst3_main_loop_install);
#undef VELK_BRIDGE_FIELD_MATCHES

const velk::PluginBridge& bridgeTable() {
    // The initializer is positional and must follow the field order of velk::PluginBridge. The
    // checks above do not see positions, so two functions of the same type could change places and
    // still compile. The static local is built on the first call, and later calls return the same
    // object.
    static const velk::PluginBridge table{
            velk_vst3_module_open,      velk_vst3_module_close,       velk_vst3_class_count,
            velk_vst3_class_info,       velk_vst3_effect_create,      velk_vst3_effect_destroy,
            velk_vst3_parameter_count,  velk_vst3_parameter_info,     velk_vst3_parameter_set,
            velk_vst3_state_get,        velk_vst3_state_set,          velk_vst3_bytes_free,
            velk_vst3_prepare,          velk_vst3_prepare_live,       velk_vst3_latency,
            velk_vst3_tail,             velk_vst3_process,            velk_vst3_editor_create,
            velk_vst3_editor_destroy,   velk_vst3_editor_attach,      velk_vst3_editor_can_resize,
            velk_vst3_editor_resize,    velk_vst3_editor_virtual_key, velk_vst3_editor_key,
            velk_vst3_editor_focus,     velk_vst3_main_loop_install,
    };
    return table;
}

}  // namespace velkhost
