#pragma once

// The licence line under the version, the same in every program of the
// workbench.
inline constexpr char kLicenceLine[] =
    "Licence GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>: free software, NO WARRANTY.";
