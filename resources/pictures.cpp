// quenmar_resources consists of the "pictures" resource that qt_add_resources
// attaches to it; a static library still needs a source file of its own.
