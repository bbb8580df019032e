#pragma once

#include <QString>

struct zip_error;

// Why an .xlsx file could not be read, in Chinese for the user, from the error codes of the
// libraries that read it. Internal to the spreadsheet readers. The libraries' own words
// (English) follow, where they help support, on a line of their own ("详细信息: …").
namespace spreadsheet::detail {

// The reason, then the library's words on a line of their own when there are any.
QString withLibraryDetail(const QString &reason, const QString &libraryText);

// A libzip error (ZIP_ER_…): the file as a zip archive, or an entry's compressed data.
QString zipErrorReason(int zipError);
// The same with libzip's words.
QString zipFailureText(zip_error *error);
// An expat error (XML_Error) in an XML part.
QString expatErrorReason(int expatError);

} // namespace spreadsheet::detail
