-- What a PostgreSQL database needs beyond schema.sql, run after it.
--
-- The system log's rows are numbered in the order they were written, so
-- that the rows of one second come back in that order (an SQLite table has
-- its rowid for this; PostgreSQL keeps no order of its own).
ALTER TABLE syslog ADD COLUMN seq BIGINT GENERATED ALWAYS AS IDENTITY;
DROP INDEX syslog_by_time;
CREATE INDEX syslog_by_time ON syslog (atime, seq);
