/*
 * Lets a host and separately built plug-ins meet through plain C structs of data and function
 * pointers. A host takes the module's clap_plugin_entry_t, asks it for the factory by id, and
 * hands the factory a clap_host_t to get a clap_plugin_t back. From then on each side finds
 * further tables on the other through get_extension and a string id. Extension calls take the
 * plug-in or host record as their first argument, which does the work of an object pointer. Field
 * order, widths and signatures are the contract. The layout checks are included last because they
 * need the types complete.
 */
#ifndef VELK_CLAP_ABI_H
#define VELK_CLAP_ABI_H

/* The part of the CLAP 1.2 plug-in ABI this system uses, declared here from
 * the published binary interface: the entry, the plug-in factory, plug-ins
 * and their descriptors, the host record, processing, events, streams and
 * the extensions the bridge and its test plug-ins speak. Plain C, shared by
 * the host side and the test plug-ins; clap_layout.h pins every size and
 * offset for x86-64, so a slip here fails the build instead of both sides
 * agreeing on a wrong layout. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A fixed 32-bit width keeps ids the same size in every struct that embeds them. CLAP_INVALID_ID
   is 4294967295, so that value cannot name a real parameter, port or timer. */
typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX
/* Both sizes are part of the binary layout, since the info structs embed arrays of this length.
   They count the terminating zero, leaving 255 and 1023 bytes for text. */
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

/* Compare the parts as numbers, major first: 1.2.10 is later than 1.2.9. */
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

/* This host speaks 1.2.10. */
#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 10

/* The tags need file scope before the function pointers below mention them. In C, a struct first
   named inside a parameter list is a separate type local to that prototype, and
   clap_plugin.process takes a clap_process that is defined only further down. */
struct clap_host;
struct clap_plugin;
struct clap_process;

/* --- the host record, one per plug-in instance ---------------------------- */

typedef struct clap_host {
    clap_version_t clap_version;
    /* Belongs to the host, which finds its own object again from the record passed back to it.
       Plug-ins leave it alone. */
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    /* The result is untyped: the caller casts it to the host table that goes with the id, such as
       clap_host_params_t for CLAP_EXT_PARAMS, and must first check for null, which means
       unsupported. */
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    void (*request_restart)(const struct clap_host* host);
    void (*request_process)(const struct clap_host* host);
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

/* --- descriptors and plug-ins --------------------------------------------- */

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; /* null-terminated, may be null */
} clap_plugin_descriptor_t;

typedef int32_t clap_process_status;
/* Zero is the failure here, so a status must not be tested like a result code where 0 means
   success. The typedef is int32_t because the width of a C enum is left to the compiler. */
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

/* The calls nest: init comes first, then activate, start_processing, any number of process calls,
   stop_processing, deactivate and finally destroy. Processing calls belong to the audio thread,
   while init, activation and destruction belong to the main thread. */
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init)(const struct clap_plugin* plugin);
    void (*destroy)(const struct clap_plugin* plugin);
    /* The two frame counts bound the frames_count of later process calls until deactivate, so
       buffers can be allocated here instead of on the audio thread. */
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const struct clap_plugin* plugin);
    bool (*start_processing)(const struct clap_plugin* plugin);
    void (*stop_processing)(const struct clap_plugin* plugin);
    void (*reset)(const struct clap_plugin* plugin);
    clap_process_status (*process)(const struct clap_plugin* plugin, const struct clap_process* process);
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

/* --- the module's entry and its plug-in factory --------------------------- */

/* Exported by every module as the data symbol "clap_entry". */
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    /* Has to succeed before get_factory is used; deinit closes the module again once its plug-ins
       are destroyed. */
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

/* Ids are compared by their text, not by address, because host and module each hold their own copy
   of the literal. */
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory {
    /* Valid descriptor indices run from 0 to this count minus one. */
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                             uint32_t index);
    /* Takes the id from a descriptor, not an index, and returns null on failure. The new instance
       still needs its init call before other use. */
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                          const char* plugin_id);
} clap_plugin_factory_t;

/* --- events ---------------------------------------------------------------- */

typedef struct clap_event_header {
    uint32_t size; /* of the whole event, header included */
    uint32_t time; /* sample offset in the block */
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

/* A type number has meaning only within its space, so test space_id and type together before
   casting a header to a larger event. */
#define CLAP_CORE_EVENT_SPACE_ID 0
enum { CLAP_EVENT_PARAM_VALUE = 5 };

/* The header must stay first: lists hand out header pointers, and a receiver casts them to this
   struct. A value of -1 in note_id, port_index, channel or key is a wildcard. */
typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    /* Carries back the pointer the plug-in gave in clap_param_info.cookie, sparing it a lookup by
       param_id; it may be null. */
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

/* The reader calls size once, then get for indices below it. Events come sorted by time, which
   lets a plug-in split its block at each offset. */
typedef struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    /* Can return false when the event was not taken, so the caller must not assume delivery. */
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

/* --- processing ------------------------------------------------------------ */

typedef struct clap_audio_buffer {
    /* Samples are addressed as data32[channel][frame], or through data64 for double precision,
       with channel_count pointers in the array. */
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask; /* bit n: channel n holds one value throughout */
} clap_audio_buffer_t;

struct clap_event_transport; /* never given by this host */

typedef struct clap_process {
    /* Signed so that -1 can say that no steady clock is available. */
    int64_t steady_time;
    uint32_t frames_count;
    const struct clap_event_transport* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    /* Each count is the length of the matching array above and counts ports; channels are counted
       inside each buffer. */
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

/* --- streams --------------------------------------------------------------- */

typedef struct clap_istream {
    /* A read may deliver fewer bytes than asked, so callers loop until they have enough or get 0
       or -1. */
    void* ctx;
    /* bytes read, 0 at the end, -1 on error */
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

/* Writes can be partial too: if 100 bytes are offered and 60 taken, the caller offers the
   remaining 40 again. */
typedef struct clap_ostream {
    void* ctx;
    /* bytes written, -1 on error */
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

/* --- extension "clap.params" ----------------------------------------------- */

#define CLAP_EXT_PARAMS "clap.params"

/* Single bits to be combined with OR: stepped and automatable together give 1 + 32 = 33. */
enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; /* "/"-separated groups, may be empty */
    /* Bounds and default are in the parameter's own units, not scaled to 0..1. */
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

/* get_info walks positions from 0 to count minus one, while the other calls that name a parameter
   take its clap_id. The two numbers need not match. */
typedef struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    /* Moves parameter events in and out while no process call is doing so; it must not overlap
       with process. */
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

typedef uint32_t clap_param_rescan_flags;
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    /* Only asks: the exchange happens later, in a flush or process call made by the host. */
    void (*request_flush)(const clap_host_t* host);
} clap_host_params_t;

/* --- extension "clap.state" ------------------------------------------------ */

#define CLAP_EXT_STATE "clap.state"

/* Both directions go through the caller's stream, so the plug-in never sees where the bytes are
   kept. */
typedef struct clap_plugin_state {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

/* --- extension "clap.audio-ports" ------------------------------------------ */

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    /* Names a port on the opposite side that may share this port's buffer, or CLAP_INVALID_ID for
       none. */
    clap_id in_place_pair;
} clap_audio_port_info_t;

/* Inputs and outputs are numbered separately, so index 0 means two different ports depending on
   is_input. */
typedef struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

typedef struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    void (*rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

/* --- extensions "clap.latency" and "clap.tail" ----------------------------- */

#define CLAP_EXT_LATENCY "clap.latency"
#define CLAP_EXT_TAIL "clap.tail"

typedef struct clap_plugin_latency {
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

/* Carries no number: the host reads the new latency through the plug-in's get. The tail pair below
   works the same way. */
typedef struct clap_host_latency {
    void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

typedef struct clap_plugin_tail {
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

/* --- extension "clap.render" ----------------------------------------------- */

#define CLAP_EXT_RENDER "clap.render"

typedef int32_t clap_plugin_render_mode;
enum { CLAP_RENDER_REALTIME = 0, CLAP_RENDER_OFFLINE = 1 };

typedef struct clap_plugin_render {
    bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

/* --- host extensions "clap.thread-check" and "clap.log" -------------------- */

#define CLAP_EXT_THREAD_CHECK "clap.thread-check"
#define CLAP_EXT_LOG "clap.log"

typedef struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host_t* host);
    bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

typedef int32_t clap_log_severity;

typedef struct clap_host_log {
    /* There are no variable arguments, so msg has to be formatted before the call. */
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

/* --- extension "clap.gui" -------------------------------------------------- */

#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_X11 "x11"

typedef struct clap_window {
    const char* api;
    /* The api string tells which member is valid; with "x11" it is the window number in x11. All
       members share the same storage. */
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

/* create comes before the sizing, parenting and show calls, and destroy ends the session. An
   embedded window gets set_parent, a floating one set_transient. */
typedef struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    /* Both pointers are read and written: the caller passes a wished size and gets back one the
       plug-in can use, which then goes to set_size. */
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    /* When was_destroyed is true, the host still answers with the plug-in's gui destroy. */
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

/* --- extensions "clap.posix-fd-support" and "clap.timer-support" ---------- */

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"

/* Used both to choose what to watch at registration and to report what happened in on_fd; read and
   write together are 3. */
enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

typedef struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    /* The id is written through timer_id and later comes back in on_timer and unregister_timer. */
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

#ifdef __cplusplus
}
#endif

#include "clap_layout.h"

#endif
