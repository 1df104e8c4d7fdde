// Monthly SMB loader: the daily model archive and the month loop. The whole step is
// load_monthly_smb() (steps.h); its parts are here so that they can be run one by one.
#pragma once

// Allocates the daily model archive m_smb_y once for the whole run (a second call keeps the
// archive already there). Memory that cannot be obtained ends the run with
// "error 41: insufficient virtual memory" on the error stream and exit status 41.
void allocate_daily_archive();

// Loads January 1987 to December 2015 from the monthly SMB file named by run.fnamnc into the
// daily archive, one field per month, writing one console line per month. The archive must be
// allocated.
void load_months();
