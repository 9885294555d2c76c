// The page's side of the window seam (web_view.cpp): the calls run on the main thread, where the
// page's script has put its controls under Module.vantelView.
mergeInto(LibraryManager.library, {
  vantel_view_set_text__proxy: 'sync',
  vantel_view_set_text: function(id, text) {
    Module['vantelView'].setText(id, UTF8ToString(text));
  },
  vantel_view_enable__proxy: 'sync',
  vantel_view_enable: function(id, enabled) {
    Module['vantelView'].enable(id, enabled !== 0);
  },
  vantel_view_enable_close__proxy: 'sync',
  vantel_view_enable_close: function(enabled) {
    Module['vantelView'].enableClose(enabled !== 0);
  },
  vantel_view_is_checked__proxy: 'sync',
  vantel_view_is_checked: function(id) {
    return Module['vantelView'].isChecked(id) ? 1 : 0;
  },
  vantel_view_set_checked__proxy: 'sync',
  vantel_view_set_checked: function(id, checked) {
    Module['vantelView'].setChecked(id, checked !== 0);
  },
  // The progress goes without waiting for the page: a download's pace is the line's, not the
  // drawing's. Posted calls keep their order with the waited ones.
  vantel_view_set_progress__proxy: 'async',
  vantel_view_set_progress: function(which, value) {
    if (which === 0) Module['vantelView'].setProgressRange(value);
    else Module['vantelView'].setProgressPos(value);
  },
  // The page calls done once the person has closed the box; the caller waits for that.
  vantel_view_show_message__proxy: 'sync',
  vantel_view_show_message: function(text, error, box) {
    Module['vantelView'].showMessage(UTF8ToString(text), error !== 0,
                                     () => _vantel_web_message_closed(box));
  },
});
