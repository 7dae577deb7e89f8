// The translation unit that Catch2's precompiled header is made with; the
// unit-test programs reuse the header, this object is linked into none.
