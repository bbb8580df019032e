#pragma once

// The about box (Tfrm_sys_about): created owned by the application and shown modally.
void ShowAbout();
