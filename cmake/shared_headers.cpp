// The file the shared precompiled headers are made with; programs and
// libraries reuse the headers, this object is linked into none.
