/*
 * Turns the binary layout into compile-time conditions that produce no code or data. It does not
 * include the declarations itself, so it must come after them, as it does at the end of
 * clap_abi.h. Each group checks a struct's total size and then the places of its fields, which
 * together expose a lost, added, swapped or resized member and wrong padding. Sizes and offsets
 * say nothing about parameter lists or constant values, so those need separate care. When a struct
 * is added to the ABI, its group belongs here too.
 */
#ifndef VELK_CLAP_LAYOUT_H
#define VELK_CLAP_LAYOUT_H

/* The x86-64 size and field offsets of every structure and table in
 * clap_abi.h, as the published CLAP 1.2 binary interface lays them out. The
 * host and the test plug-ins share those declarations, so only these checks
 * catch a field in the wrong place. Checked in C and C++ alike. */

#include <stddef.h>

#ifdef __cplusplus
/* C++ has static_assert as a keyword, while C11 spells it _Static_assert unless assert.h is
   included. The comma inside offsetof is harmless to the macro because it sits within parentheses.
   The name is undefined again at the end, so it does not leak to files that include the ABI. */
#define VELK_CLAP_LAYOUT(condition, what) static_assert(condition, what)
#else
#define VELK_CLAP_LAYOUT(condition, what) _Static_assert(condition, what)
#endif

#if defined(__x86_64__)

/* Three 4-byte integers make 12 bytes with 4-byte alignment. The numbers from here on assume
   8-byte pointers aligned to 8, which is why the whole block is compiled for x86-64 alone. */
VELK_CLAP_LAYOUT(sizeof(clap_version_t) == 12, "size of clap_version_t");
VELK_CLAP_LAYOUT(offsetof(clap_version_t, major) == 0, "clap_version_t.major");
VELK_CLAP_LAYOUT(offsetof(clap_version_t, minor) == 4, "clap_version_t.minor");
VELK_CLAP_LAYOUT(offsetof(clap_version_t, revision) == 8, "clap_version_t.revision");

/* The version ends at 12, the next pointer needs a multiple of 8, and so bytes 12 to 15 are
   padding. Nine pointers from 16 on give 16 + 9 * 8 = 88. */
VELK_CLAP_LAYOUT(sizeof(clap_host_t) == 88, "size of clap_host_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, clap_version) == 0, "clap_host_t.clap_version");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, host_data) == 16, "clap_host_t.host_data");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, name) == 24, "clap_host_t.name");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, vendor) == 32, "clap_host_t.vendor");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, url) == 40, "clap_host_t.url");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, version) == 48, "clap_host_t.version");
/* The function pointers start here, after the data pointers. A plug-in calls through these offsets
   directly, so two swapped entries would call the wrong host function without any error at load
   time. */
VELK_CLAP_LAYOUT(offsetof(clap_host_t, get_extension) == 56, "clap_host_t.get_extension");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, request_restart) == 64, "clap_host_t.request_restart");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, request_process) == 72, "clap_host_t.request_process");
VELK_CLAP_LAYOUT(offsetof(clap_host_t, request_callback) == 80, "clap_host_t.request_callback");

/* Same shape as the host record: a padded version and nine pointers, again 88 bytes. The equal
   totals show why size alone is not enough and each field is checked by name. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_descriptor_t) == 88, "size of clap_plugin_descriptor_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, clap_version) == 0, "clap_plugin_descriptor_t.clap_version");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, id) == 16, "clap_plugin_descriptor_t.id");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, name) == 24, "clap_plugin_descriptor_t.name");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, vendor) == 32, "clap_plugin_descriptor_t.vendor");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, url) == 40, "clap_plugin_descriptor_t.url");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, manual_url) == 48, "clap_plugin_descriptor_t.manual_url");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, support_url) == 56, "clap_plugin_descriptor_t.support_url");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, version) == 64, "clap_plugin_descriptor_t.version");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, description) == 72, "clap_plugin_descriptor_t.description");
/* The list of features is a single pointer to an array elsewhere, so its length does not affect
   the size. */
VELK_CLAP_LAYOUT(offsetof(clap_plugin_descriptor_t, features) == 80, "clap_plugin_descriptor_t.features");

/* There is no version in front here, so the first pointer sits at 0 and twelve pointers give 12 *
   8 = 96. The version is reached through desc. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_t) == 96, "size of clap_plugin_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, desc) == 0, "clap_plugin_t.desc");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, plugin_data) == 8, "clap_plugin_t.plugin_data");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, init) == 16, "clap_plugin_t.init");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, destroy) == 24, "clap_plugin_t.destroy");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, activate) == 32, "clap_plugin_t.activate");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, deactivate) == 40, "clap_plugin_t.deactivate");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, start_processing) == 48, "clap_plugin_t.start_processing");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, stop_processing) == 56, "clap_plugin_t.stop_processing");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, reset) == 64, "clap_plugin_t.reset");
/* process is the tenth pointer, after nine others: 9 * 8 = 72. Inserting a callback anywhere
   before it would move it and fail this line. */
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, process) == 72, "clap_plugin_t.process");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, get_extension) == 80, "clap_plugin_t.get_extension");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_t, on_main_thread) == 88, "clap_plugin_t.on_main_thread");

/* The padded version takes 16 bytes and three function pointers follow, giving 40. This is the
   first record read from a loaded module, so a shift here would spoil everything reached through
   it. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_entry_t) == 40, "size of clap_plugin_entry_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_entry_t, clap_version) == 0, "clap_plugin_entry_t.clap_version");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_entry_t, init) == 16, "clap_plugin_entry_t.init");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_entry_t, deinit) == 24, "clap_plugin_entry_t.deinit");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_entry_t, get_factory) == 32, "clap_plugin_entry_t.get_factory");

/* Three function pointers and no context field: the factory's own address, passed as the first
   argument, is what identifies it. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_factory_t) == 24, "size of clap_plugin_factory_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_factory_t, get_plugin_count) == 0, "clap_plugin_factory_t.get_plugin_count");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_factory_t, get_plugin_descriptor) == 8, "clap_plugin_factory_t.get_plugin_descriptor");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_factory_t, create_plugin) == 16, "clap_plugin_factory_t.create_plugin");

/* Two 4-byte fields, two 2-byte fields and one more 4-byte field fill 16 bytes without padding.
   Widening space_id or type would push flags away from 12. */
VELK_CLAP_LAYOUT(sizeof(clap_event_header_t) == 16, "size of clap_event_header_t");
VELK_CLAP_LAYOUT(offsetof(clap_event_header_t, size) == 0, "clap_event_header_t.size");
VELK_CLAP_LAYOUT(offsetof(clap_event_header_t, time) == 4, "clap_event_header_t.time");
VELK_CLAP_LAYOUT(offsetof(clap_event_header_t, space_id) == 8, "clap_event_header_t.space_id");
VELK_CLAP_LAYOUT(offsetof(clap_event_header_t, type) == 10, "clap_event_header_t.type");
VELK_CLAP_LAYOUT(offsetof(clap_event_header_t, flags) == 12, "clap_event_header_t.flags");

/* Two gaps make up the size: 4 bytes after param_id, so that cookie is aligned at 24, and 6 bytes
   after key, which ends at 42, so that the double lands at 48. With its 8 bytes the event is 56
   long. */
VELK_CLAP_LAYOUT(sizeof(clap_event_param_value_t) == 56, "size of clap_event_param_value_t");
/* Offset 0 is what makes the cast between a header pointer and the whole event valid in both
   directions. */
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, header) == 0, "clap_event_param_value_t.header");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, param_id) == 16, "clap_event_param_value_t.param_id");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, cookie) == 24, "clap_event_param_value_t.cookie");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, note_id) == 32, "clap_event_param_value_t.note_id");
/* The 2-byte fields pack tightly: port_index at 36, channel at 38 and key at 40. */
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, port_index) == 36, "clap_event_param_value_t.port_index");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, channel) == 38, "clap_event_param_value_t.channel");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, key) == 40, "clap_event_param_value_t.key");
VELK_CLAP_LAYOUT(offsetof(clap_event_param_value_t, value) == 48, "clap_event_param_value_t.value");

/* A context pointer and two function pointers, 3 * 8 = 24. The output list below has one function
   fewer and so takes 16. */
VELK_CLAP_LAYOUT(sizeof(clap_input_events_t) == 24, "size of clap_input_events_t");
VELK_CLAP_LAYOUT(offsetof(clap_input_events_t, ctx) == 0, "clap_input_events_t.ctx");
VELK_CLAP_LAYOUT(offsetof(clap_input_events_t, size) == 8, "clap_input_events_t.size");
VELK_CLAP_LAYOUT(offsetof(clap_input_events_t, get) == 16, "clap_input_events_t.get");

VELK_CLAP_LAYOUT(sizeof(clap_output_events_t) == 16, "size of clap_output_events_t");
VELK_CLAP_LAYOUT(offsetof(clap_output_events_t, ctx) == 0, "clap_output_events_t.ctx");
VELK_CLAP_LAYOUT(offsetof(clap_output_events_t, try_push) == 8, "clap_output_events_t.try_push");

/* Two pointers take 16 bytes, the two 4-byte counts share the next 8, and the 64-bit mask starts
   aligned at 24. The size also matters as a stride, because clap_process points to arrays of
   these: port 2 begins 64 bytes in. */
VELK_CLAP_LAYOUT(sizeof(clap_audio_buffer_t) == 32, "size of clap_audio_buffer_t");
VELK_CLAP_LAYOUT(offsetof(clap_audio_buffer_t, data32) == 0, "clap_audio_buffer_t.data32");
VELK_CLAP_LAYOUT(offsetof(clap_audio_buffer_t, data64) == 8, "clap_audio_buffer_t.data64");
VELK_CLAP_LAYOUT(offsetof(clap_audio_buffer_t, channel_count) == 16, "clap_audio_buffer_t.channel_count");
VELK_CLAP_LAYOUT(offsetof(clap_audio_buffer_t, latency) == 20, "clap_audio_buffer_t.latency");
VELK_CLAP_LAYOUT(offsetof(clap_audio_buffer_t, constant_mask) == 24, "clap_audio_buffer_t.constant_mask");

/* frames_count ends at 12 and the transport pointer waits until 16, which leaves 4 bytes unused.
   The two port counts later fill one 8-byte slot at 40 and 44, so no second gap appears and the
   total is 64. */
VELK_CLAP_LAYOUT(sizeof(clap_process_t) == 64, "size of clap_process_t");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, steady_time) == 0, "clap_process_t.steady_time");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, frames_count) == 8, "clap_process_t.frames_count");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, transport) == 16, "clap_process_t.transport");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, audio_inputs) == 24, "clap_process_t.audio_inputs");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, audio_outputs) == 32, "clap_process_t.audio_outputs");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, audio_inputs_count) == 40, "clap_process_t.audio_inputs_count");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, audio_outputs_count) == 44, "clap_process_t.audio_outputs_count");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, in_events) == 48, "clap_process_t.in_events");
VELK_CLAP_LAYOUT(offsetof(clap_process_t, out_events) == 56, "clap_process_t.out_events");

/* Both stream structs hold a context and one function at the same offsets. They differ only in the
   function's type, which these checks cannot tell apart. */
VELK_CLAP_LAYOUT(sizeof(clap_istream_t) == 16, "size of clap_istream_t");
VELK_CLAP_LAYOUT(offsetof(clap_istream_t, ctx) == 0, "clap_istream_t.ctx");
VELK_CLAP_LAYOUT(offsetof(clap_istream_t, read) == 8, "clap_istream_t.read");

VELK_CLAP_LAYOUT(sizeof(clap_ostream_t) == 16, "size of clap_ostream_t");
VELK_CLAP_LAYOUT(offsetof(clap_ostream_t, ctx) == 0, "clap_ostream_t.ctx");
VELK_CLAP_LAYOUT(offsetof(clap_ostream_t, write) == 8, "clap_ostream_t.write");

/* The text arrays dominate: name begins at 16 and takes 256 bytes up to 272, module takes 1024 up
   to 1296, and three doubles add 24 for 1320. A change to CLAP_NAME_SIZE or CLAP_PATH_SIZE
   therefore fails here. */
VELK_CLAP_LAYOUT(sizeof(clap_param_info_t) == 1320, "size of clap_param_info_t");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, id) == 0, "clap_param_info_t.id");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, flags) == 4, "clap_param_info_t.flags");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, cookie) == 8, "clap_param_info_t.cookie");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, name) == 16, "clap_param_info_t.name");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, module) == 272, "clap_param_info_t.module");
/* 1296 is a multiple of 8, so the doubles follow the text with no padding. */
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, min_value) == 1296, "clap_param_info_t.min_value");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, max_value) == 1304, "clap_param_info_t.max_value");
VELK_CLAP_LAYOUT(offsetof(clap_param_info_t, default_value) == 1312, "clap_param_info_t.default_value");

/* Six function pointers, 6 * 8 = 48. Extension tables hold no version or size field, so a plug-in
   and host cannot discover a mismatch at run time. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_params_t) == 48, "size of clap_plugin_params_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, count) == 0, "clap_plugin_params_t.count");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, get_info) == 8, "clap_plugin_params_t.get_info");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, get_value) == 16, "clap_plugin_params_t.get_value");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, value_to_text) == 24, "clap_plugin_params_t.value_to_text");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, text_to_value) == 32, "clap_plugin_params_t.text_to_value");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_params_t, flush) == 40, "clap_plugin_params_t.flush");

/* Three callbacks on the host's side; this table and the plug-in's share the id "clap.params" but
   are separate types with different sizes. */
VELK_CLAP_LAYOUT(sizeof(clap_host_params_t) == 24, "size of clap_host_params_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_params_t, rescan) == 0, "clap_host_params_t.rescan");
VELK_CLAP_LAYOUT(offsetof(clap_host_params_t, clear) == 8, "clap_host_params_t.clear");
VELK_CLAP_LAYOUT(offsetof(clap_host_params_t, request_flush) == 16, "clap_host_params_t.request_flush");

/* save at 0 and load at 8 have almost the same signature, so their order is worth pinning down by
   name. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_state_t) == 16, "size of clap_plugin_state_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_state_t, save) == 0, "clap_plugin_state_t.save");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_state_t, load) == 8, "clap_plugin_state_t.load");

VELK_CLAP_LAYOUT(sizeof(clap_host_state_t) == 8, "size of clap_host_state_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_state_t, mark_dirty) == 0, "clap_host_state_t.mark_dirty");

/* Ends with padding that no field shows: in_place_pair stops at 284, and the size is rounded up to
   288 because the struct holds a pointer and must be a multiple of 8. */
VELK_CLAP_LAYOUT(sizeof(clap_audio_port_info_t) == 288, "size of clap_audio_port_info_t");
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, id) == 0, "clap_audio_port_info_t.id");
/* A char array needs no alignment, so name follows the 4-byte id at once and ends at 4 + 256 =
   260. */
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, name) == 4, "clap_audio_port_info_t.name");
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, flags) == 260, "clap_audio_port_info_t.flags");
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, channel_count) == 264, "clap_audio_port_info_t.channel_count");
/* channel_count ends at 268, and 4 bytes of padding bring this pointer to 272. */
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, port_type) == 272, "clap_audio_port_info_t.port_type");
VELK_CLAP_LAYOUT(offsetof(clap_audio_port_info_t, in_place_pair) == 280, "clap_audio_port_info_t.in_place_pair");

/* The plug-in's and host's port tables are both two pointers long, 16 bytes each. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_audio_ports_t) == 16, "size of clap_plugin_audio_ports_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_audio_ports_t, count) == 0, "clap_plugin_audio_ports_t.count");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_audio_ports_t, get) == 8, "clap_plugin_audio_ports_t.get");

VELK_CLAP_LAYOUT(sizeof(clap_host_audio_ports_t) == 16, "size of clap_host_audio_ports_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_audio_ports_t, is_rescan_flag_supported) == 0, "clap_host_audio_ports_t.is_rescan_flag_supported");
VELK_CLAP_LAYOUT(offsetof(clap_host_audio_ports_t, rescan) == 8, "clap_host_audio_ports_t.rescan");

/* From here to the tail tables each struct is a single function pointer. All four have the same
   layout, so the id used in get_extension is what tells them apart. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_latency_t) == 8, "size of clap_plugin_latency_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_latency_t, get) == 0, "clap_plugin_latency_t.get");

VELK_CLAP_LAYOUT(sizeof(clap_host_latency_t) == 8, "size of clap_host_latency_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_latency_t, changed) == 0, "clap_host_latency_t.changed");

VELK_CLAP_LAYOUT(sizeof(clap_plugin_tail_t) == 8, "size of clap_plugin_tail_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_tail_t, get) == 0, "clap_plugin_tail_t.get");

VELK_CLAP_LAYOUT(sizeof(clap_host_tail_t) == 8, "size of clap_host_tail_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_tail_t, changed) == 0, "clap_host_tail_t.changed");

/* Two function pointers; the render mode is passed as an argument and takes no room in the table. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_render_t) == 16, "size of clap_plugin_render_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_render_t, has_hard_realtime_requirement) == 0, "clap_plugin_render_t.has_hard_realtime_requirement");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_render_t, set) == 8, "clap_plugin_render_t.set");

/* Swapping these two would still yield a callable function of the same type, but with the answers
   for the main and audio threads exchanged. */
VELK_CLAP_LAYOUT(sizeof(clap_host_thread_check_t) == 16, "size of clap_host_thread_check_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_thread_check_t, is_main_thread) == 0, "clap_host_thread_check_t.is_main_thread");
VELK_CLAP_LAYOUT(offsetof(clap_host_thread_check_t, is_audio_thread) == 8, "clap_host_thread_check_t.is_audio_thread");

VELK_CLAP_LAYOUT(sizeof(clap_host_log_t) == 8, "size of clap_host_log_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_log_t, log) == 0, "clap_host_log_t.log");

/* One pointer for api and 8 bytes for the union. Checking x11 is enough for the others, since
   union members all start at the same address. */
VELK_CLAP_LAYOUT(sizeof(clap_window_t) == 16, "size of clap_window_t");
VELK_CLAP_LAYOUT(offsetof(clap_window_t, api) == 0, "clap_window_t.api");
VELK_CLAP_LAYOUT(offsetof(clap_window_t, x11) == 8, "clap_window_t.x11");

/* Three one-byte flags occupy 0 to 2, one byte of padding follows, and the two 4-byte ratio fields
   start at 4. The largest alignment is 4, so the size stays 12 and is not rounded to 16. */
VELK_CLAP_LAYOUT(sizeof(clap_gui_resize_hints_t) == 12, "size of clap_gui_resize_hints_t");
VELK_CLAP_LAYOUT(offsetof(clap_gui_resize_hints_t, can_resize_horizontally) == 0, "clap_gui_resize_hints_t.can_resize_horizontally");
VELK_CLAP_LAYOUT(offsetof(clap_gui_resize_hints_t, can_resize_vertically) == 1, "clap_gui_resize_hints_t.can_resize_vertically");
VELK_CLAP_LAYOUT(offsetof(clap_gui_resize_hints_t, preserve_aspect_ratio) == 2, "clap_gui_resize_hints_t.preserve_aspect_ratio");
VELK_CLAP_LAYOUT(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4, "clap_gui_resize_hints_t.aspect_ratio_width");
VELK_CLAP_LAYOUT(offsetof(clap_gui_resize_hints_t, aspect_ratio_height) == 8, "clap_gui_resize_hints_t.aspect_ratio_height");

/* The longest table: fifteen function pointers, 15 * 8 = 120. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_gui_t) == 120, "size of clap_plugin_gui_t");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, is_api_supported) == 0, "clap_plugin_gui_t.is_api_supported");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, get_preferred_api) == 8, "clap_plugin_gui_t.get_preferred_api");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, create) == 16, "clap_plugin_gui_t.create");
/* destroy here is the window's and sits at 24, as it happens the same offset as destroy in
   clap_plugin_t, which ends the whole instance. */
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, destroy) == 24, "clap_plugin_gui_t.destroy");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, set_scale) == 32, "clap_plugin_gui_t.set_scale");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, get_size) == 40, "clap_plugin_gui_t.get_size");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, can_resize) == 48, "clap_plugin_gui_t.can_resize");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, get_resize_hints) == 56, "clap_plugin_gui_t.get_resize_hints");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, adjust_size) == 64, "clap_plugin_gui_t.adjust_size");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, set_size) == 72, "clap_plugin_gui_t.set_size");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, set_parent) == 80, "clap_plugin_gui_t.set_parent");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, set_transient) == 88, "clap_plugin_gui_t.set_transient");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, suggest_title) == 96, "clap_plugin_gui_t.suggest_title");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, show) == 104, "clap_plugin_gui_t.show");
VELK_CLAP_LAYOUT(offsetof(clap_plugin_gui_t, hide) == 112, "clap_plugin_gui_t.hide");

/* Five host callbacks, 5 * 8 = 40. */
VELK_CLAP_LAYOUT(sizeof(clap_host_gui_t) == 40, "size of clap_host_gui_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_gui_t, resize_hints_changed) == 0, "clap_host_gui_t.resize_hints_changed");
VELK_CLAP_LAYOUT(offsetof(clap_host_gui_t, request_resize) == 8, "clap_host_gui_t.request_resize");
VELK_CLAP_LAYOUT(offsetof(clap_host_gui_t, request_show) == 16, "clap_host_gui_t.request_show");
VELK_CLAP_LAYOUT(offsetof(clap_host_gui_t, request_hide) == 24, "clap_host_gui_t.request_hide");
VELK_CLAP_LAYOUT(offsetof(clap_host_gui_t, closed) == 32, "clap_host_gui_t.closed");

/* One function pointer, so the size settles the layout: a first member is at offset 0 by the rules
   of C. The same reasoning covers register_fd, whose offset has no line of its own. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_posix_fd_support_t) == 8, "size of clap_plugin_posix_fd_support_t");
VELK_CLAP_LAYOUT(sizeof(clap_host_posix_fd_support_t) == 24, "size of clap_host_posix_fd_support_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_posix_fd_support_t, modify_fd) == 8, "clap_host_posix_fd_support_t.modify_fd");
VELK_CLAP_LAYOUT(offsetof(clap_host_posix_fd_support_t, unregister_fd) == 16, "clap_host_posix_fd_support_t.unregister_fd");
/* The timer tables follow the descriptor ones: a single callback on the plug-in's side, and a
   register and unregister pair on the host's side for 16 bytes. */
VELK_CLAP_LAYOUT(sizeof(clap_plugin_timer_support_t) == 8, "size of clap_plugin_timer_support_t");
VELK_CLAP_LAYOUT(sizeof(clap_host_timer_support_t) == 16, "size of clap_host_timer_support_t");
VELK_CLAP_LAYOUT(offsetof(clap_host_timer_support_t, unregister_timer) == 8, "clap_host_timer_support_t.unregister_timer");

#endif

#undef VELK_CLAP_LAYOUT

#endif
