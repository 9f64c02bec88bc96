#pragma once
// Every SQL statement the softphone issues, as printf-style formats for sqlite3_mprintf.
// Text values go in through %q, which doubles a single quote, so no value can end its
// literal early or add SQL; with ordinary values the composed text is exactly the format
// with %q read as %s.
namespace tvx::app::sql {

// Settings (table system).
inline constexpr char sql_select_system[] = "select * from system limit 1";
inline constexpr char sql_delete_system[] = "delete from system";
inline constexpr char sql_insert_system[] =
    "insert into system(local_sip_port,local_rtp_port_start,snd_tx_level,snd_rx_level,log_level,"
    "microphone_dev,speaker_dev,rtp_red,first_run)values('%d', '%d', '%d', '%d', '%d', '%d', '%d', "
    "'%d', '%d')";

// Extensions (table account).
inline constexpr char sql_select_accounts[] = "select * from account limit %d";
inline constexpr char sql_delete_accounts[] = "delete from account";
inline constexpr char sql_insert_account[] =
    "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default)values('%q', "
    "'%q', '%q', '%q', '%d', '%d')";

// Call history (table history). The two inserts differ only in the blank inside datetime().
inline constexpr char sql_insert_history_out[] =
    "insert into history(number, time, type, length, answered)values('%q', datetime('now', "
    "'localtime'), %d, '0', 0)";
inline constexpr char sql_insert_history_in[] =
    "insert into history(number, time, type, length, answered)values('%q', "
    "datetime('now','localtime'), %d, '0', 0)";

// sql_set_answered, one form per answer code.
inline constexpr char sql_set_answered_early_media[] = "update history set answered=3 where id='%d'";
inline constexpr char sql_set_answered_ringing[] = "update history set answered=2 where id='%d'";
inline constexpr char sql_set_answered_established[] = "update history set answered=1 where id='%d'";

inline constexpr char sql_set_length[] = "update history set length='%d' where id='%d'";

// sql_select_history: every row; rows of one direction; of one direction and answer code.
inline constexpr char sql_select_history_all[] = "select * from history";
inline constexpr char sql_select_history_type[] = "select * from history where type='%d'";
inline constexpr char sql_select_history_type_answered[] =
    "select * from history where type='%d' and answered='%d'";

// sql_delete_history, the same three conditions.
inline constexpr char sql_delete_history_all[] = "delete from history";
inline constexpr char sql_delete_history_type[] = "delete from history where type='%d'";
inline constexpr char sql_delete_history_type_answered[] =
    "delete from history where type='%d' and answered='%d'";

}  // namespace tvx::app::sql
