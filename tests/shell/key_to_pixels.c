/* Times a key from the X server to the pixels on screen: sends the key through XTest, then polls
 * screen regions (MIT-SHM images of the root window) until each differs from how it looked before
 * the key. The lane drives it over standard input, one command per line:
 *
 *   focus X Y                      give the input focus to the top-level window at (X, Y)
 *   key KEYSYM TIMEOUT_MS X Y W H [X Y W H …]
 *                                  press and release KEYSYM; answer "SENT_MS T1 T2 …": the wall
 *                                  clock (ms since the epoch) at the key, then per region the ms
 *                                  from the key to its first changed pixel, or -1 on time-out
 *   burst INTERVAL_MS KEYSYM,KEYSYM,… X Y W H
 *                                  one key every INTERVAL_MS; answer "SENT_MS T1 T2 …": per key
 *                                  the ms to the region's first change after it, or -1 when it
 *                                  did not change before the next key was due
 *
 * Usage: key_to_pixels (reads commands until end of input; answers one line per command) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#define MAX_REGIONS 4

typedef struct {
  XImage* image;
  XShmSegmentInfo shm;
  char* before;
  size_t bytes;
  int x, y;
  double changed_ms;
} Watch;

static double now_ms(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int open_region(Display* dpy, Watch* r, int x, int y, int w, int h) {
  int screen = DefaultScreen(dpy);
  r->image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap,
                             NULL, &r->shm, w, h);
  if (!r->image) return 0;
  r->bytes = (size_t)r->image->bytes_per_line * h;
  r->shm.shmid = shmget(IPC_PRIVATE, r->bytes, IPC_CREAT | 0600);
  r->shm.shmaddr = r->image->data = shmat(r->shm.shmid, NULL, 0);
  r->shm.readOnly = False;
  XShmAttach(dpy, &r->shm);
  shmctl(r->shm.shmid, IPC_RMID, NULL);
  r->before = malloc(r->bytes);
  r->x = x;
  r->y = y;
  r->changed_ms = -1;
  return 1;
}

static void close_region(Display* dpy, Watch* r) {
  XShmDetach(dpy, &r->shm);
  XDestroyImage(r->image);
  shmdt(r->shm.shmaddr);
  free(r->before);
}

static void grab(Display* dpy, Watch* r) {
  XShmGetImage(dpy, DefaultRootWindow(dpy), r->image, r->x, r->y, AllPlanes);
}

/* The child of the root window that holds (x, y): the top-level window a person would click. */
static Window toplevel_at(Display* dpy, int x, int y) {
  Window root = DefaultRootWindow(dpy), child = None;
  int cx, cy;
  XTranslateCoordinates(dpy, root, root, x, y, &cx, &cy, &child);
  return child;
}

static void focus(Display* dpy, int x, int y) {
  Window w = toplevel_at(dpy, x, y);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  if (w != None) {
    XRaiseWindow(dpy, w);
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
  }
  XSync(dpy, False);
  printf("%s\n", w != None ? "ok" : "none");
}

static void key(Display* dpy, char* args) {
  char name[64];
  int timeout_ms, used = 0, n = 0;
  Watch regions[MAX_REGIONS];
  if (sscanf(args, "%63s %d%n", name, &timeout_ms, &used) != 2) {
    printf("error\n");
    return;
  }
  args += used;
  int x, y, w, h;
  while (n < MAX_REGIONS && sscanf(args, "%d %d %d %d%n", &x, &y, &w, &h, &used) == 4) {
    if (!open_region(dpy, &regions[n], x, y, w, h)) break;
    n++;
    args += used;
  }
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
  for (int i = 0; i < n; i++) {
    grab(dpy, &regions[i]);
    memcpy(regions[i].before, regions[i].image->data, regions[i].bytes);
  }
  double sent_wall = now_ms(CLOCK_REALTIME);
  double sent = now_ms(CLOCK_MONOTONIC);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
  // A short pause between polls: the X server is single-threaded and also draws the windows.
  const struct timespec pause = {0, 300 * 1000};
  for (int pending = n; pending > 0 && now_ms(CLOCK_MONOTONIC) - sent < timeout_ms;
       nanosleep(&pause, NULL)) {
    for (int i = 0; i < n; i++) {
      if (regions[i].changed_ms >= 0) continue;
      grab(dpy, &regions[i]);
      if (memcmp(regions[i].before, regions[i].image->data, regions[i].bytes) != 0) {
        regions[i].changed_ms = now_ms(CLOCK_MONOTONIC) - sent;
        pending--;
      }
    }
  }
  printf("%.3f", sent_wall);
  for (int i = 0; i < n; i++) {
    printf(" %.2f", regions[i].changed_ms);
    close_region(dpy, &regions[i]);
  }
  printf("\n");
}

/* Keys at a steady pace, as a person types; each key's echo is watched until the next one is due. */
static void burst(Display* dpy, char* args) {
  int interval_ms, used = 0, x, y, w, h;
  char keys[512];
  if (sscanf(args, "%d %511s %d %d %d %d%n", &interval_ms, keys, &x, &y, &w, &h, &used) != 6) {
    printf("error\n");
    return;
  }
  Watch region;
  if (!open_region(dpy, &region, x, y, w, h)) {
    printf("error\n");
    return;
  }
  const struct timespec pause = {0, 300 * 1000};
  double start_wall = now_ms(CLOCK_REALTIME), start = now_ms(CLOCK_MONOTONIC);
  printf("%.3f", start_wall);
  int i = 0;
  for (char* name = strtok(keys, ","); name; name = strtok(NULL, ","), i++) {
    double due = start + (double)i * interval_ms;
    while (now_ms(CLOCK_MONOTONIC) < due) nanosleep(&pause, NULL);
    grab(dpy, &region);
    memcpy(region.before, region.image->data, region.bytes);
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
    double sent = now_ms(CLOCK_MONOTONIC);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    double changed = -1;
    while (changed < 0 && now_ms(CLOCK_MONOTONIC) < due + interval_ms - 1) {
      grab(dpy, &region);
      if (memcmp(region.before, region.image->data, region.bytes) != 0) {
        changed = now_ms(CLOCK_MONOTONIC) - sent;
      } else {
        nanosleep(&pause, NULL);
      }
    }
    printf(" %.2f", changed);
  }
  printf("\n");
  close_region(dpy, &region);
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  int event, error, major, minor;
  if (!dpy || !XTestQueryExtension(dpy, &event, &error, &major, &minor) || !XShmQueryExtension(dpy)) {
    fprintf(stderr, "key_to_pixels: needs an X display with XTest and MIT-SHM\n");
    return 1;
  }
  char line[1024];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "focus ", 6) == 0) {
      int x, y;
      if (sscanf(line + 6, "%d %d", &x, &y) == 2) focus(dpy, x, y);
      else printf("error\n");
    } else if (strncmp(line, "key ", 4) == 0) {
      key(dpy, line + 4);
    } else if (strncmp(line, "burst ", 6) == 0) {
      burst(dpy, line + 6);
    } else {
      printf("error\n");
    }
    fflush(stdout);
  }
  XCloseDisplay(dpy);
  return 0;
}
