// The page's side of page_hub.cpp: the calls run on the main thread, where the page's script may
// listen under Module.vantelHub (the bare test page does not).
mergeInto(LibraryManager.library, {
  vantel_page_handled__proxy: 'sync',
  vantel_page_handled: function(command) {
    const hub = Module['vantelHub'];
    if (hub && hub.handled) hub.handled(command);
  },
  vantel_page_ended__proxy: 'sync',
  vantel_page_ended: function() {
    const hub = Module['vantelHub'];
    if (hub && hub.ended) hub.ended();
  },
});
