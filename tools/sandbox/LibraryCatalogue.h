#pragma once

class SandboxStore;

// The listen (宝贝听), look (宝贝看) and learn (宝贝学) catalogue of the
// sandbox library: second-level categories, their albums and the albums'
// items, which take their files from the library's demo files. Every grid
// case is there: nine albums and more, exactly eight, none, one to four;
// one category holds about sixty items. Also the hot search topics.
//
// The items live in "library_browse"; the view "library_all" lists them
// with the library's own items, each with its file.
namespace LibraryCatalogue {

// Creates the tables and the view; seeds the catalogue when it is empty
// (the library's files must be there). True when it seeded.
bool seedIfEmpty(SandboxStore &store);

} // namespace LibraryCatalogue
