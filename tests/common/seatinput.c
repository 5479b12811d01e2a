// SPDX-License-Identifier: MIT
// Input from a Wayland compositor's own seat, for tests under KWin, whose drags of X
// windows the X server never sees: KWin's fake-input protocol, one step per argument
// group, each carried out before the next.
//   wenlo-seat-input move X Y | down | up | key CODE 1|0 | sleep MS | wait ...
// "down" and "up" are the left button, CODE a Linux key code; "wait" reads a line from
// standard input first, so that a test says when the next step comes while the seat's
// pointer stays (the compositor's pointer device lives as long as this process). Exit
// status 1 when the compositor offers no fake input, an argument is wrong or standard
// input ends during a wait.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define BUTTON_LEFT 0x110

static struct org_kde_kwin_fake_input* fakeInput;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version)
{
    (void)data;
    // Version 3 brings absolute motion, 4 the keyboard.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                     version < 4 ? version : 4);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static int number(const char* text, long low, long high, long* value)
{
    char* end;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high)
        return 0;
    *value = v;
    return 1;
}

static void waitMs(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wenlo-seat-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    if (wl_display_roundtrip(display) < 0 || !fakeInput) {
        fprintf(stderr, "wenlo-seat-input: the compositor offers no fake input\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "wenlo tests", "drags windows");
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        long a = 0, b = 0;
        if (strcmp(argv[i], "move") == 0 && i + 2 < argc && number(argv[i + 1], -100000, 100000, &a)
            && number(argv[i + 2], -100000, 100000, &b)) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(a),
                                                            wl_fixed_from_int(b));
            i += 2;
        } else if (strcmp(argv[i], "down") == 0 || strcmp(argv[i], "up") == 0) {
            org_kde_kwin_fake_input_button(fakeInput, BUTTON_LEFT, argv[i][0] == 'd');
        } else if (strcmp(argv[i], "key") == 0 && i + 2 < argc
                   && number(argv[i + 1], 0, INT_MAX, &a) && number(argv[i + 2], 0, 1, &b)) {
            if (org_kde_kwin_fake_input_get_version(fakeInput) < 4) {
                fprintf(stderr, "wenlo-seat-input: the compositor's fake input has no keys\n");
                status = 1;
                break;
            }
            org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)a, (uint32_t)b);
            i += 2;
        } else if (strcmp(argv[i], "wait") == 0) {
            char line[64];
            if (wl_display_roundtrip(display) < 0 || !fgets(line, sizeof line, stdin))
                status = 1;
            continue;
        } else if (strcmp(argv[i], "sleep") == 0 && i + 1 < argc
                   && number(argv[i + 1], 0, 60000, &a)) {
            ++i;
            if (wl_display_roundtrip(display) < 0)
                status = 1;
            waitMs(a);
            continue;
        } else {
            fprintf(stderr, "wenlo-seat-input: cannot read \"%s\"\n", argv[i]);
            status = 1;
            break;
        }
        // Each step reaches the compositor before the next is sent.
        if (wl_display_roundtrip(display) < 0)
            status = 1;
    }
    if (wl_display_roundtrip(display) < 0)
        status = 1;
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
