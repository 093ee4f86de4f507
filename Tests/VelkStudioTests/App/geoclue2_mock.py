'''A stand-in for the desktop's GeoClue2 service, loaded by python3-dbusmock
on the location tests' private bus.

Parameters (JSON): "denied" (true: Start is refused as an agent refuses an
application), "latitude", "longitude", "accuracy" (the fix Start delivers).
The client keeps what the program set on it (DesktopId,
RequestedAccuracyLevel), so a test can read it back.
'''

import dbus

import dbusmock
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_OBJ = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_OBJ = '/org/freedesktop/GeoClue2/Location/1'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('GetClient', '', 'o', lambda self: dbus.ObjectPath(CLIENT_OBJ)),
        ('CreateClient', '', 'o', lambda self: dbus.ObjectPath(CLIENT_OBJ)),
    ])
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'InUse': False,
        'AvailableAccuracyLevel': dbus.UInt32(8),
    }, signature='sv'))

    def start(client):
        if parameters.get('denied', False):
            raise dbus.exceptions.DBusException(
                'tessmere is not allowed to use the location', name='org.freedesktop.DBus.Error.AccessDenied')
        if LOCATION_OBJ not in mockobject.objects:
            mock.AddObject(LOCATION_OBJ, LOCATION_IFACE, dbus.Dictionary({
                'Latitude': dbus.Double(parameters.get('latitude', 59.91386)),
                'Longitude': dbus.Double(parameters.get('longitude', 10.75224)),
                'Accuracy': dbus.Double(parameters.get('accuracy', 5000.0)),
                'Altitude': dbus.Double(-1.7976931348623157e308),
                'Speed': dbus.Double(-1.0),
                'Heading': dbus.Double(-1.0),
                'Description': '',
                'Timestamp': dbus.Struct((dbus.UInt64(1700000000), dbus.UInt64(0)), signature='tt'),
            }, signature='sv'), [])
        client.Set(CLIENT_IFACE, 'Active', True)
        client.Set(CLIENT_IFACE, 'Location', dbus.ObjectPath(LOCATION_OBJ))
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo',
                          [dbus.ObjectPath('/'), dbus.ObjectPath(LOCATION_OBJ)])

    def stop(client):
        client.Set(CLIENT_IFACE, 'Active', False)

    mock.AddObject(CLIENT_OBJ, CLIENT_IFACE, dbus.Dictionary({
        'Location': dbus.ObjectPath('/'),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'DesktopId': '',
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': False,
    }, signature='sv'), [
        ('Start', '', '', start),
        ('Stop', '', '', stop),
    ])
