// The package layer shared by XLSX and XLSB: relationships between parts, the workbook part
// and the first worksheet part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/zip_archive.h"

namespace sorvek::import {

struct Relationship {
    std::string id;
    std::string type;    // the relationship type URI
    std::string target;  // resolved to a member name of the archive
};

// The relationships of `part` (from its _rels/*.rels member); empty when there are none.
// Nothing when the member exists but is malformed.
std::optional<std::vector<Relationship>> read_relationships(const ZipArchive& archive,
                                                            std::string_view part);

// The member that a relationship target names, seen from `part`.
std::string resolve_part_target(std::string_view part, std::string_view target);

// The workbook part named by the package's office-document relationship.
std::optional<std::string> find_workbook_part(const ZipArchive& archive);

// True when the relationship type URI ends with "/<kind>".
bool relationship_is(const Relationship& relationship, std::string_view kind);

const Relationship* find_relationship_by_id(const std::vector<Relationship>& relationships,
                                            std::string_view id);
const Relationship* find_relationship_by_kind(const std::vector<Relationship>& relationships,
                                              std::string_view kind);

}  // namespace sorvek::import
