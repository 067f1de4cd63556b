-- The fire-system database (SQLite).
--
-- The panel tables ControllerInfo, zoneinfo, loopinfo and deviceinfo are
-- filled by the defining tool and only read by the server and the designer;
-- the server appends to syslog. Programs read columns by name. Texts made of
-- digits with leading zeros (DeviceNumber: three digits of zone, three of
-- device) are TEXT so the zeros stay.

CREATE TABLE ControllerInfo (
    ControllerID     INTEGER NOT NULL PRIMARY KEY, -- the database key of the panel
    ControllerType   INTEGER NOT NULL,             -- panel type code
    MachineType      INTEGER NOT NULL DEFAULT 0,
    LinkageFlag      INTEGER NOT NULL DEFAULT 0,
    TotalBranch      INTEGER NOT NULL DEFAULT 0,
    TotalLoop        INTEGER NOT NULL DEFAULT 0,
    TotalDev         INTEGER NOT NULL DEFAULT 0,
    TotalRepeater    INTEGER NOT NULL DEFAULT 0,
    TotalNode        INTEGER NOT NULL DEFAULT 0,
    TotalEquNormal   INTEGER NOT NULL DEFAULT 0,
    TotalEquGas      INTEGER NOT NULL DEFAULT 0,
    TotalZone        INTEGER NOT NULL DEFAULT 0,
    MasterController INTEGER NOT NULL DEFAULT 0,   -- boolean
    Description      TEXT,
    ControllerName   TEXT,
    ID               INTEGER NOT NULL UNIQUE,      -- the panel's address
    StartZone        INTEGER NOT NULL DEFAULT 0,   -- network-wide number of the panel's first zone
    Net              INTEGER NOT NULL DEFAULT 0    -- boolean: the panel belongs to a panel network
);

CREATE TABLE zoneinfo (
    ControllerID INTEGER NOT NULL REFERENCES ControllerInfo (ControllerID),
    ZoneNumber   INTEGER NOT NULL,
    Description  TEXT,
    PRIMARY KEY (ControllerID, ZoneNumber)
);

CREATE TABLE loopinfo (
    ControllerID INTEGER NOT NULL REFERENCES ControllerInfo (ControllerID),
    LoopNumber   INTEGER NOT NULL,
    Description  TEXT,
    PRIMARY KEY (ControllerID, LoopNumber)
);

CREATE TABLE deviceinfo (
    ControllerID   INTEGER NOT NULL REFERENCES ControllerInfo (ControllerID),
    DeviceNumber   TEXT NOT NULL,                 -- "zzzddd"
    DeviceType     INTEGER NOT NULL,
    DeviceTypeName TEXT,
    OneCode        INTEGER NOT NULL DEFAULT 0,    -- the device's code on its loop
    LoopNumber     INTEGER NOT NULL DEFAULT 0,
    ZoneNumber     INTEGER NOT NULL DEFAULT 0,
    DevProperty    INTEGER NOT NULL DEFAULT 0,
    Description    TEXT,                          -- location text
    ImageID        INTEGER NOT NULL DEFAULT 1     -- icon number 1-92
);

CREATE INDEX deviceinfo_by_panel ON deviceinfo (ControllerID, DeviceNumber);

-- One row per device, with its zone's description.
CREATE VIEW RuntimeQuery AS
SELECT d.ControllerID   AS ControllerID,
       d.DeviceNumber   AS DeviceNumber,
       d.DeviceType     AS DeviceType,
       d.DeviceTypeName AS DeviceTypeName,
       d.OneCode        AS OneCode,
       d.LoopNumber     AS LoopNumber,
       d.ZoneNumber     AS ZoneNumber,
       d.DevProperty    AS DevProperty,
       d.Description    AS Description,
       z.Description    AS ZoneDescription
FROM deviceinfo d
LEFT JOIN zoneinfo z ON z.ControllerID = d.ControllerID AND z.ZoneNumber = d.ZoneNumber;

-- The system log. atime is local time "YYYY-MM-DD HH:MM:SS", compared as text.
CREATE TABLE syslog (
    "user"     TEXT,
    controller TEXT,
    action     TEXT,
    content    TEXT,
    atime      TEXT
);

CREATE INDEX syslog_by_time ON syslog (atime);
