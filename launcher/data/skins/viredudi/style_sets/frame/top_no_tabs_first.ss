# The title band is drawn by the background; these only take its room.
name
	DIALOG_PANEL_FRAME_TOP_NO_TABS_FIRST
image_filename
	
image_path
	$HERE
border_left_gap
	11
font_y_sz
	14
border_top_gap
	8
border_bottom_gap
	8
