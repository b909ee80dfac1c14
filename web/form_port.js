// The port's operations as the core imports them: each hands over to the
// page's port object (Module.port, set by quenmar.js), converting UTF-8.
mergeInto(LibraryManager.library, {
  quenmar_port_text_size: function (field) {
    return lengthBytesUTF8(Module.port.text(field));
  },
  quenmar_port_text: function (field, buffer, size) {
    stringToUTF8(Module.port.text(field), buffer, size);
  },
  quenmar_port_set_text: function (field, text, size) {
    Module.port.setText(field, UTF8ToString(text, size));
  },
  quenmar_port_set_description_visible: function (visible) {
    Module.port.setDescriptionVisible(visible !== 0);
  },
  quenmar_port_beep: function () {
    Module.port.beep();
  },
  quenmar_port_show_message: function (text, size) {
    Module.port.showMessage(UTF8ToString(text, size));
  },
});
