#ifndef SYSTEM_SOUND_SYSTEM_SOUND_H
#define SYSTEM_SOUND_SYSTEM_SOUND_H
/* The computer's sound devices for the device layers, over the PulseAudio client library (a PipeWire server with
 * its PulseAudio side serves it too): outputs (sinks) and inputs (sources, among them each output's monitor), the
 * default output and its monitor, mute state and volumes, a watch on the default output, and record streams that
 * deliver fixed blocks with their sample positions. Without a sound server every call fails with
 * SS_ERR_NO_SERVER; nothing is pretended.
 *
 * A context may be used from several threads (its calls are serialised inside); a record stream by one thread at
 * a time. */
#include <stddef.h>
#include <stdint.h>

#define SYSTEM_SOUND_API __attribute__((visibility("default")))

#define SS_OK 0
#define SS_ERR_ARGUMENT 1  /* a null handle or output, a bad kind, format or block size */
#define SS_ERR_NO_SERVER 2 /* no sound server could be reached, or the connection was lost */
#define SS_ERR_NO_DEVICE 3 /* no such device (or no default one) */
#define SS_ERR_FAILED 4    /* the server refused the request */
#define SS_ERR_IO 5        /* a record stream could not be opened or read */
#define SS_ERR_NO_MEMORY 6

/* Device kinds. */
#define SS_OUTPUT 1
#define SS_INPUT 2

/* Sample formats (interleaved, the machine's byte order). SS_FORMAT_OTHER only describes a device. */
#define SS_FORMAT_S16 1
#define SS_FORMAT_FLOAT32 2
#define SS_FORMAT_S32 3
#define SS_FORMAT_OTHER 4

#define SS_NO_INDEX 0xFFFFFFFFu
#define SS_NAME_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ss_context ss_context;
typedef struct ss_record ss_record;
typedef struct ss_hold ss_hold;

/* One device as the server describes it. */
typedef struct ss_device_info {
    uint32_t index;                 /* the server's id of the device, unique within its kind */
    int kind;                       /* SS_OUTPUT or SS_INPUT */
    char name[SS_NAME_SIZE];        /* the server's name, used to address the device */
    char description[SS_NAME_SIZE]; /* the name shown to people */
    char monitor[SS_NAME_SIZE];     /* an output's monitor input (empty for inputs and outputs without one) */
    uint32_t monitor_of;            /* an input that is a monitor: the index of its output, else SS_NO_INDEX */
    uint32_t rate;                  /* native sample rate (Hz), channel count and format */
    uint32_t channels;
    int format;
    int muted;            /* 1 when muted */
    double volume_scalar; /* the average of the channels' volumes, 0 (silent) .. 1 (normal), above 1 amplified */
    double volume_db;     /* that volume in decibels (a large negative value for silence) */
} ss_device_info;

/* ---- Context ---- */

/* Connects to the sound server ($PULSE_SERVER, else the user's default; never spawns one) and waits for it (at
 * most 5 s). SS_OK with *out set, else SS_ERR_NO_SERVER (or SS_ERR_ARGUMENT for a null out) and *out null. */
SYSTEM_SOUND_API int ss_open(ss_context** out);
/* Stops any watch, disconnects and frees. Null is ignored. Record streams opened through it stay usable. */
SYSTEM_SOUND_API void ss_close(ss_context* context);

/* ---- Devices ---- */

/* Fills up to capacity entries with the devices of that kind; *count is the number of devices (it may exceed
 * capacity, then only the first capacity are written; devices may be null when capacity is 0). */
SYSTEM_SOUND_API int ss_list_devices(ss_context* context, int kind, ss_device_info* devices, size_t capacity,
                                     size_t* count);
/* One device by its index (SS_ERR_NO_DEVICE when there is none). */
SYSTEM_SOUND_API int ss_device_by_index(ss_context* context, int kind, uint32_t index, ss_device_info* out);
/* One device by its name; a null name is the default device of that kind (SS_ERR_NO_DEVICE when none is set). */
SYSTEM_SOUND_API int ss_device_by_name(ss_context* context, int kind, const char* name, ss_device_info* out);
/* Makes the named device the default of its kind. SS_ERR_NO_DEVICE when it does not exist. */
SYSTEM_SOUND_API int ss_set_default_device(ss_context* context, int kind, const char* name);
/* Sets every channel of the named device (null: the default) to the scalar volume (0..1, clamped to 0..1.5). */
SYSTEM_SOUND_API int ss_set_volume(ss_context* context, int kind, const char* name, double scalar);
/* Mutes (1) or unmutes (0) the named device (null: the default). */
SYSTEM_SOUND_API int ss_set_mute(ss_context* context, int kind, const char* name, int mute);

/* Called with the new default output's name whenever the default output changes (also when the device that was
 * the default goes away and another takes its place).
 * WARNING: it runs on the context's own thread and must not call functions of this context; hand the work to a
 * thread of yours. */
typedef void (*ss_default_output_fn)(void* user, const char* name);
/* Starts watching the default output (one watch per context; a new one replaces the last); a null fn stops it.
 * When ss_watch_default_output returns after stopping, the old function is no longer running or called. */
SYSTEM_SOUND_API int ss_watch_default_output(ss_context* context, ss_default_output_fn fn, void* user);

/* ---- Record streams ---- */

/* What a record stream delivers. Zero fields of a request take the device's own value (native rate, channels
 * or format; an SS_FORMAT_OTHER device then records SS_FORMAT_S16). */
typedef struct ss_stream_spec {
    uint32_t rate;
    uint32_t channels;
    int format;
} ss_stream_spec;

/* Opens a record stream of the named input (null: the default output's monitor) with the requested spec (null:
 * all native), resolved through the context. block_frames is the size the reads will use; it sets the stream's
 * latency (about two blocks). SS_OK with *out set; SS_ERR_NO_DEVICE, SS_ERR_IO or SS_ERR_NO_SERVER otherwise.
 * Two channels of an input of more (a surround output's monitor) are every channel folded into stereo by the usual
 * down-mix, whatever the server's own remixing: front left and right as they are, the centre (to both sides) and
 * each surround on its side at -3 dB, the LFE left out, all scaled so that the fold of full-scale channels stays
 * within full scale. */
SYSTEM_SOUND_API int ss_record_open(ss_context* context, const char* input, const ss_stream_spec* spec,
                                    uint32_t block_frames, ss_record** out);
/* What the stream delivers (every field set), and the input's name (may be null). */
SYSTEM_SOUND_API int ss_record_spec(const ss_record* record, ss_stream_spec* spec, char* input_name,
                                    size_t input_name_size);
/* Blocks until `frames` frames have arrived and copies them to data (frames × channels × sample size bytes);
 * *position (when given) is the stream position of its first frame, counted in frames from the stream's start.
 * SS_ERR_IO when the stream broke (the server went away); data is then undefined. */
SYSTEM_SOUND_API int ss_record_read(ss_record* record, void* data, uint32_t frames, uint64_t* position);
/* How long ago the next frame a read would give was recorded, in microseconds: what the server and the stream hold
 * for the reader, and the input's own latency. A reader that could not keep up finds its backlog here. SS_ERR_IO when
 * the stream broke. */
SYSTEM_SOUND_API int ss_record_latency(ss_record* record, uint64_t* us);
/* Closes and frees. Null is ignored. */
SYSTEM_SOUND_API void ss_record_close(ss_record* record);

/* ---- Holding the default output close to what it plays ---- */

/* A monitor gives a record stream only what its output renders after the stream began, and an output renders as
 * far ahead as its streams let it: behind a player with the server's default buffers that is about two seconds,
 * which a recording begun then never gets. While held, the default output renders at most about `ms` ahead: the
 * hold is a playback stream of the context that asks for that buffer, stays corked and never plays (so it keeps no
 * idle output awake), and follows the default output as the server moves such streams. What the output rendered
 * before the hold stays ahead of it unless the output rewinds it: a virtual output (a null sink), which does not,
 * is restarted as the hold is taken when it plays nothing, which nobody hears. SS_OK with *out set once
 * the server took it; SS_ERR_ARGUMENT (ms 0 or a null argument), SS_ERR_NO_SERVER or SS_ERR_FAILED otherwise.
 * WARNING: close the hold before its context. */
SYSTEM_SOUND_API int ss_hold_open(ss_context* context, uint32_t ms, ss_hold** out);
/* Ends the hold: the output may render as far ahead as its other streams let it again. Null is ignored. */
SYSTEM_SOUND_API void ss_hold_close(ss_hold* hold);

/* Bytes of one sample of a format (0 for an unknown one). */
SYSTEM_SOUND_API uint32_t ss_sample_size(int format);
/* A short English text for a result code; never null. */
SYSTEM_SOUND_API const char* ss_strerror(int code);

#ifdef __cplusplus
}
#endif

#endif
