/* Saves the whole X screen as a PNG: the lane's screenshot of the real window, taken the way
 * a person would see it. Usage: x_screenshot <out.png> */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  return shot != NULL && gdk_pixbuf_save(shot, argv[1], "png", NULL, NULL) ? 0 : 1;
}
