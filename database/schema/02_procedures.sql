-- ACCORPA8S: eight percentages applied one after another folded into one percentage.
-- Left to right, the running value c and the next percentage p give
-- (1 - (1 - p/100) * (1 - c/100)) * 100; a NULL percentage counts as 0.
-- Usable as EXECUTE PROCEDURE ... RETURNING_VALUES and as SELECT SCONTO FROM ACCORPA8S(...).
SET TERM ^ ;
CREATE OR ALTER PROCEDURE ACCORPA8S (
  S1 DOUBLE PRECISION, S2 DOUBLE PRECISION, S3 DOUBLE PRECISION, S4 DOUBLE PRECISION,
  S5 DOUBLE PRECISION, S6 DOUBLE PRECISION, S7 DOUBLE PRECISION, S8 DOUBLE PRECISION)
RETURNS (SCONTO DOUBLE PRECISION)
AS
DECLARE C DOUBLE PRECISION;
BEGIN
  C = COALESCE(S1, 0);
  C = (1 - (1 - COALESCE(S2, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S3, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S4, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S5, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S6, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S7, 0) / 100) * (1 - C / 100)) * 100;
  C = (1 - (1 - COALESCE(S8, 0) / 100) * (1 - C / 100)) * 100;
  SCONTO = C;
  SUSPEND;
END^
SET TERM ; ^
