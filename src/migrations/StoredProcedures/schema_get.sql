-- Stored procedure for reading schemas.

-- None yet: schemas are read by the service itself.

