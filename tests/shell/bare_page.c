/* The bare page the typing figures compare with: one window of the same WebKitGTK build showing
 * a given HTML file (one plain text area holding the same text), placed at a given spot of the
 * screen. Runs until it is killed.
 * Usage: bare_page <x> <y> <width> <height> <page.html> */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 6) {
    g_printerr("usage: bare_page <x> <y> <width> <height> <page.html>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar* html = NULL;
  if (!g_file_get_contents(argv[5], &html, NULL, NULL)) {
    g_printerr("bare_page: cannot read %s\n", argv[5]);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare page");
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[3]), atoi(argv[4]));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  g_free(html);
  return 0;
}
