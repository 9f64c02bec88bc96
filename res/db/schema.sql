-- The delivered configuration database "TVXcfgV2.dat": its tables and first rows.
-- Every value is read back as text; type and answered of history need integer affinity,
-- since the history filters compare them with quoted numbers.

CREATE TABLE system (
  local_sip_port INTEGER,
  local_rtp_port_start INTEGER,
  snd_tx_level INTEGER,
  snd_rx_level INTEGER,
  log_level INTEGER,
  microphone_dev INTEGER,
  speaker_dev INTEGER,
  rtp_red INTEGER,
  first_run INTEGER
);

CREATE TABLE account (
  reg_srv TEXT,
  reg_user TEXT,
  reg_pwd TEXT,
  reg_timeout TEXT,
  is_enable INTEGER,
  is_default INTEGER
);

CREATE TABLE history (
  id INTEGER PRIMARY KEY,
  number TEXT,
  time TEXT,
  type INTEGER,
  length INTEGER,
  answered INTEGER
);

-- First start: default ports and levels, the stack's log at level 4, the default sound
-- devices, no redundant audio, and the getting-started help.
INSERT INTO system(local_sip_port, local_rtp_port_start, snd_tx_level, snd_rx_level, log_level,
                   microphone_dev, speaker_dev, rtp_red, first_run)
VALUES (8060, 20000, 30, 30, 4, -1, -1, 0, 1);
