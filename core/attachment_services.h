#pragma once

// Entry points of the attachment viewers and the scanner dialog (defined with the system
// dialogs). Colours are 0x00BBGGRR integers; the owner key is a record's AIID, or an item's
// BIID in N and O, as text.

class QString;

// The scanning dialog ("扫描"): each page stored becomes an attachment of the owner in
// binTable, its file in uploadFolder.
void ShowScanner(int formColor, int controlColor, const QString &binTable, const QString &ownerKey,
                 const QString &uploadFolder);

// The picture viewer ("图片在线预览") of the owner's ".jpg" and ".bmp" attachments, showing the
// attachment attachmentId first.
void ShowPictureViewer(const QString &binTable, const QString &ownerKey, const QString &attachmentId,
                       const QString &uploadFolder);

// The PDF viewer ("附件在线预览") of a PDF file already copied to the temporary folder. False,
// and nothing shown, when the file cannot be read as a PDF document or the viewer's control
// is missing; in the second case `viewerProblem` says what to tell the user.
bool ShowPdfViewer(const QString &localFilePath, QString *viewerProblem = nullptr);
